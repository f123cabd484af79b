; A 16 KB cartridge that reads the tape through the BIOS entry points, which machine start has
; turned into traps: it finds the first block, prints its three data bytes, looks for a second
; block (there is none: "R" for the rewind) and prints the first byte of the rewound tape.
PRINTER_DATA:   equ     91h
TAPION:         equ     00E1h
TAPIN:          equ     00E4h

                org     4000h
                db      "AB"
                dw      init
                dw      0,0,0
                ds      6,0

init:           call    TAPION
                jr      c,failed
                ld      b,3
next:           call    TAPIN
                jr      c,failed
                out     (PRINTER_DATA),a
                djnz    next
                call    TAPION
                ld      a,'R'
                call    c,print
                call    TAPIN
                call    nc,print
                di
                halt

failed:         ld      a,'E'
print:          out     (PRINTER_DATA),a
                ret

                ds      8000h - $,0FFh

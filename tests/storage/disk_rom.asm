; A 16 KB disk ROM stand-in for slot 3-1. Machine start writes the trap opcodes over its driver
; entry points; its start-up code formats the disk in drive B, then reads sector 0 of drive A and
; of drive B and prints the OEM label of each (bytes 3 to 10) on the printer port, or "E" and the
; error code when a call fails.
PRINTER_DATA:   equ     91h
DSKIO:          equ     4010h
DSKFMT:         equ     401Ch
BUFFER:         equ     0C000h
MEDIA_720K:     equ     0F9h

                org     4000h
                db      "AB"
                dw      init
                dw      0,0,0
                ds      6,0
                ds      4040h - $,0C9h  ; the driver entry points: traps after machine start

init:           ld      a,1             ; choice 1: 720 KB
                ld      d,1             ; drive B
                call    DSKFMT
                call    c,failed
                ld      a,0
                call    print_label
                ld      a,1
                call    print_label
                di
                halt

; Reads sector 0 of the drive in A to BUFFER and prints its OEM label.
print_label:    ld      b,1
                ld      c,MEDIA_720K
                ld      de,0
                ld      hl,BUFFER
                or      a               ; carry clear: read
                call    DSKIO
                jr      c,failed
                ld      hl,BUFFER + 3
                ld      b,8
next:           ld      a,(hl)
                out     (PRINTER_DATA),a
                inc     hl
                djnz    next
                ret

failed:         ld      b,a
                ld      a,'E'
                out     (PRINTER_DATA),a
                ld      a,b
                add     a,'0'
                out     (PRINTER_DATA),a
                ret

                ds      8000h - $,0FFh

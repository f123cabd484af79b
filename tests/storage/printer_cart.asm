; A 16 KB cartridge whose start-up code prints a few bytes, the awkward ones among them, and then
; stops the machine in a HALT with interrupts off. (This z80asm wants no space before a string
; that follows a comma in a db list.)
PRINTER_DATA:   equ     91h
PRINTER_STATUS: equ     90h

                org     4000h
                db      "AB"            ; cartridge header: ID, INIT, STATEMENT, DEVICE, TEXT
                dw      init
                dw      0, 0, 0
                ds      6, 0

init:           di
                ld      hl, text
                ld      b, text_end - text
next:           in      a, (PRINTER_STATUS)
                and     02h             ; busy
                jr      nz, next
                ld      a, (hl)
                out     (PRINTER_DATA), a
                xor     a
                out     (PRINTER_STATUS), a     ; strobe low, then high again
                inc     a
                out     (PRINTER_STATUS), a
                inc     hl
                djnz    next
                halt

text:           db      "MSX printer",0,1Ah,13,10,0FFh,80h,9,"end",0
text_end:
                ds      8000h - $, 0FFh

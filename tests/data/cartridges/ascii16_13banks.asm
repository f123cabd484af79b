; ASCII 16 KB, 208 KB: 13 banks of 16 KB, a size that is not a power of two, switched only
; through LD HL,0x77FF / LD (HL),A and LD HL,0x6000 / LD (HL),A. The chip is taken as 256 KB:
; banks 13 to 15 read 0xFF and bank numbers fold by 16.
BANK16:         equ     1
CODE_FILL:      equ     0

; Bank b at 0x4000 through LD HL,0x6000 / LD (HL),A, and both halves recorded.
page1:          macro   b
                ld      a,b
                ld      hl,6000h
                ld      (hl),a
                peek    5F00h
                peek    7F00h
                endm

; Bank b at 0x8000 through LD HL,0x77FF / LD (HL),A, and both halves recorded.
page2:          macro   b
                ld      a,b
                ld      hl,77FFh
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
                endm

                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                peek    0BF00h
                page1   2
                page2   3
                page1   4
                page2   5
                page1   6
                page2   7
                page1   8
                page2   9
                page1   10
                page2   11
                page1   12
                page1   13                      ; past the image: reads 0xFF
                page2   15                      ; likewise
                page2   16+1                    ; bank 17 of a 256 KB chip is bank 1
                page1   0
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 80h + 1
                ds      2000h, 2
                ds      2000h, 80h + 2
                ds      2000h, 3
                ds      2000h, 80h + 3
                ds      2000h, 4
                ds      2000h, 80h + 4
                ds      2000h, 5
                ds      2000h, 80h + 5
                ds      2000h, 6
                ds      2000h, 80h + 6
                ds      2000h, 7
                ds      2000h, 80h + 7
                ds      2000h, 8
                ds      2000h, 80h + 8
                ds      2000h, 9
                ds      2000h, 80h + 9
                ds      2000h, 10
                ds      2000h, 80h + 10
                ds      2000h, 11
                ds      2000h, 80h + 11
                ds      2000h, 12
                ds      2000h, 80h + 12

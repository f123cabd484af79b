; Plain 16 KB mapper, 64 KB (the board MSX-DOS 2 comes on): a write anywhere in 0x4000-0x7FFF
; selects the bank at 0x4000, anywhere in 0x8000-0xBFFF the bank at 0x8000. Machine start puts
; the first bank at 0x4000 (and the last at 0x8000, but C-BIOS writes to 0xBF00 of every slot
; while it looks for RAM, which on this board switches that bank).
BANK16:         equ     1
CODE_FILL:      equ     0
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                ld      a,1
                ld      (8000h),a
                peek    9F00h
                peek    0BF00h
                ld      a,2
                ld      hl,0B123h
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
                ld      a,3
                ld      (4000h),a
                peek    5F00h
                peek    7F00h
                ld      a,1
                ld      hl,7FFFh
                ld      (hl),a
                peek    5F00h
                peek    7F00h
                ld      a,0
                ld      hl,8000h
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
                ld      a,2
                ld      (5555h),a
                peek    5F00h
                peek    7F00h
                ld      a,4 + 3                 ; bank 7 of a 64 KB chip is bank 3
                ld      (0A000h),a
                peek    9F00h
                peek    0BF00h
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 80h + 1
                ds      2000h, 2
                ds      2000h, 80h + 2
                ds      2000h, 3
                ds      2000h, 80h + 3

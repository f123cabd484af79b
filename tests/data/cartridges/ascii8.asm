; ASCII 8 KB, 64 KB: 8 KB banks at 0x4000, 0x6000, 0x8000 and 0xA000, registers in the 2 KB
; windows 0x6000, 0x6800, 0x7000 and 0x7800.
BANK16:         equ     0
CODE_FILL:      equ     0
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                peek    0BF00h
                ld      a,4
                ld      (6000h),a
                peek    5F00h
                ld      a,5
                ld      hl,6800h
                ld      (hl),a
                peek    7F00h
                ld      a,6
                ld      (7000h),a
                peek    9F00h
                ld      a,7
                ld      hl,7800h
                ld      (hl),a
                peek    0BF00h
                ld      a,1
                ld      hl,6000h
                ld      (hl),a
                peek    5F00h
                ld      a,2
                ld      (6800h),a
                peek    7F00h
                ld      a,3
                ld      hl,7000h
                ld      (hl),a
                peek    9F00h
                ld      a,0
                ld      (7800h),a
                peek    0BF00h
                ld      a,8 + 6                 ; bank 14 of a 64 KB chip is bank 6
                ld      (6800h),a
                peek    7F00h
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 2
                ds      2000h, 3
                ds      2000h, 4
                ds      2000h, 5
                ds      2000h, 6
                ds      2000h, 7

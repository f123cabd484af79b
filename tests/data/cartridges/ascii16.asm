; ASCII 16 KB, 128 KB: 16 KB banks at 0x4000 and 0x8000, registers in 0x6000-0x67FF and
; 0x7000-0x77FF (here at the table addresses 0x6000, 0x7000, 0x77FF and at other page edges of
; the ranges).
BANK16:         equ     1
CODE_FILL:      equ     0
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                peek    0BF00h
                ld      a,2
                ld      (6000h),a
                peek    5F00h
                peek    7F00h
                ld      a,3
                ld      hl,7000h
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
                ld      a,4
                ld      hl,67FFh
                ld      (hl),a
                peek    5F00h
                peek    7F00h
                ld      a,5
                ld      (77FFh),a
                peek    9F00h
                peek    0BF00h
                ld      a,6
                ld      (6100h),a
                peek    5F00h
                peek    7F00h
                ld      a,7
                ld      hl,7400h
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
                ld      a,0
                ld      hl,6000h
                ld      (hl),a
                peek    5F00h
                peek    7F00h
                ld      a,1
                ld      (7000h),a
                peek    9F00h
                peek    0BF00h
                ld      a,8 + 3                 ; bank 11 of a 128 KB chip is bank 3
                ld      hl,7000h
                ld      (hl),a
                peek    9F00h
                peek    0BF00h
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

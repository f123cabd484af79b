; Konami without SCC, 64 KB: 8 KB banks at 0x6000, 0x8000 and 0xA000 (registers at exactly
; those addresses), 0x4000-0x5FFF fixed to bank 0.
BANK16:         equ     0
CODE_FILL:      equ     0
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                peek    0BF00h
                ld      a,4
                ld      (6000h),a
                peek    7F00h
                ld      a,5
                ld      hl,8000h
                ld      (hl),a
                peek    9F00h
                ld      a,6
                ld      (0A000h),a
                peek    0BF00h
                ld      a,7
                ld      hl,6000h
                ld      (hl),a
                peek    7F00h
                ld      a,1
                ld      (8000h),a
                peek    9F00h
                ld      a,2
                ld      hl,0A000h
                ld      (hl),a
                peek    0BF00h
                ld      a,8 + 3                 ; bank 11 of a 64 KB chip is bank 3
                ld      (6000h),a
                peek    7F00h
                peek    5F00h
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 2
                ds      2000h, 3
                ds      2000h, 4
                ds      2000h, 5
                ds      2000h, 6
                ds      2000h, 7

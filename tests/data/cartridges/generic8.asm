; Plain 8 KB mapper, 64 KB: a write anywhere in 0x4000-0xBFFF selects the bank of the 8 KB
; block it falls in. The registers used here are none of the Konami or ASCII addresses, as on
; boards that decode only the block. C-BIOS writes to 0xBF00 of every slot while it looks for
; RAM, which on this board selects a bank for 0xA000: block 3 is read only after the
; cartridge's own switch.
BANK16:         equ     0
CODE_FILL:      equ     0
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                ld      a,4
                ld      (4100h),a
                peek    5F00h
                ld      a,5
                ld      hl,6900h
                ld      (hl),a
                peek    7F00h
                ld      a,6
                ld      (8100h),a
                peek    9F00h
                ld      a,7
                ld      hl,0A100h
                ld      (hl),a
                peek    0BF00h
                ld      a,1
                ld      hl,5FFFh
                ld      (hl),a
                peek    5F00h
                ld      a,0
                ld      (7FFFh),a
                peek    7F00h
                ld      a,3
                ld      hl,9FFFh
                ld      (hl),a
                peek    9F00h
                ld      a,2
                ld      (0BFFFh),a
                peek    0BF00h
                ld      a,8 + 6                 ; bank 14 of a 64 KB chip is bank 6
                ld      (4100h),a
                peek    5F00h
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 2
                ds      2000h, 3
                ds      2000h, 4
                ds      2000h, 5
                ds      2000h, 6
                ds      2000h, 7

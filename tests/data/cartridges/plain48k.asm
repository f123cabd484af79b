; Plain 48 KB cartridge without a mapper: the header at 0x4000, 0x0000-0xBFFF of the image
; at the same addresses (blocks 0-5, each holding its number). Writes to the ROM change
; nothing; page 0 is read by switching it to the cartridge's slot for a moment.
BANK16:         equ     0
CODE_FILL:      equ     2
                ds      2000h, 0
                ds      2000h, 1
                include "cartridge.inc"
                peek    5F00h
                peek    7F00h
                peek    9F00h
                peek    0BF00h
                ld      a,1
                ld      (6000h),a
                ld      a,1
                ld      hl,8000h
                ld      (hl),a
                peek    7F00h
                peek    9F00h
                in      a,(PPI_SLOTS)           ; page 0 to the slot of page 1
                ld      b,a
                and     0FCh
                ld      c,a
                ld      a,b
                rrca
                rrca
                and     03h
                or      c
                out     (PPI_SLOTS),a
                peek    1F00h
                peek    3F00h
                ld      a,b                     ; and back to the BIOS
                out     (PPI_SLOTS),a
                include "cartridge_end.inc"
                ds      2000h, 3
                ds      2000h, 4
                ds      2000h, 5

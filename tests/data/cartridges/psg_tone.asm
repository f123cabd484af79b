; A 1 kHz tone played through the PSG's volume register alone, the way programs play samples:
; channel A with its tone and noise off, its level written every 448 cycles (7,990 writes a
; second), four times 15 and four times 0 a period (998.8 Hz). Interrupts stay off, so the
; writes keep their exact spacing. 16 KB at 0x4000.
                org     4000h
                db      "AB"
                dw      start
                ds      12,0

start:          di
                ld      a,7
                out     (0A0h),a
                ld      a,0BFh                  ; tones and noise off; port B out, port A in
                out     (0A1h),a
                ld      a,8
                out     (0A0h),a                ; channel A's level from now on
                ld      hl,wave
loop:           ld      a,(hl)                  ; 7
                out     (0A1h),a                ; 11
                inc     l                       ; 4: the table is 256 bytes, aligned
                ld      c,(hl)                  ; 7 (padding)
                nop                             ; 4
                ld      b,31                    ; 7
wait:           djnz    wait                    ; 30 x 13 + 8
                jp      loop                    ; 10: 448 cycles a write

                ds      4100h - $, 0
wave:
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                db      15, 15, 15, 15, 0, 0, 0, 0
                ds      8000h - $, 0FFh

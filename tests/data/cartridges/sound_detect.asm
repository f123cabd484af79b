; How programs find the sound chips, on a Konami SCC board of 64 KB: the results go to
; RESULTS on, in this order.
;   SCC with 0x3F at 0x9000: a wave byte written at 0x9800 and one at 0x981F, read back (0x55,
;     0xAA when the SCC answers); the period register at 0x9880 read (not readable: 0xFF)
;   SCC with bank 2 at 0x9000: a wave byte written at 0x9800, read back (the bank's own byte,
;     2, when the SCC does not answer there)
;   MSX-AUDIO: the status (bits 7-5) after its flags are reset (0), then after timer 1 has run
;     out (0xC0 from the chip, 0xE0 from a port nothing answers)
;   MSX-MUSIC: the 8 bytes at 0x4018 of slot 3-3 through the BIOS (RDSLT), "APRLOPLL" when
;     the FM ROM is there
BANK16:         equ     0
CODE_FILL:      equ     0
RDSLT:          equ     000Ch
AUDIO_ADDRESS:  equ     0C0h
AUDIO_DATA:     equ     0C1h
                include "cartridge.inc"
                ld      a,3Fh                   ; the SCC in
                ld      (9000h),a
                ld      a,55h
                ld      (9800h),a
                peek    9800h
                ld      a,0AAh
                ld      (981Fh),a
                peek    981Fh
                peek    9880h
                ld      a,2                     ; a plain bank: the SCC out
                ld      (9000h),a
                ld      a,55h
                ld      (9800h),a
                peek    9800h

                ld      a,4                     ; MSX-AUDIO: mask both timers, reset the flags
                out     (AUDIO_ADDRESS),a
                ld      a,60h
                out     (AUDIO_DATA),a
                ld      a,4
                out     (AUDIO_ADDRESS),a
                ld      a,80h
                out     (AUDIO_DATA),a
                in      a,(AUDIO_ADDRESS)
                and     0E0h
                ld      (ix+0),a
                inc     ix
                ld      a,2                     ; timer 1: one step of 80 us
                out     (AUDIO_ADDRESS),a
                ld      a,0FFh
                out     (AUDIO_DATA),a
                ld      a,4                     ; start it, timer 2 masked
                out     (AUDIO_ADDRESS),a
                ld      a,21h
                out     (AUDIO_DATA),a
                ld      b,0
delay:          djnz    delay                   ; about 3,300 cycles, 0.9 ms
                in      a,(AUDIO_ADDRESS)
                and     0E0h
                ld      (ix+0),a
                inc     ix
                ld      a,4
                out     (AUDIO_ADDRESS),a
                ld      a,60h
                out     (AUDIO_DATA),a
                ld      a,4
                out     (AUDIO_ADDRESS),a
                ld      a,80h
                out     (AUDIO_DATA),a

                ld      hl,4018h                ; MSX-MUSIC: the signature in slot 3-3
                ld      b,8
signature:      push    bc
                push    hl
                push    ix
                ld      a,8Fh                   ; expanded slot 3, sub-slot 3
                call    RDSLT
                pop     ix
                pop     hl
                pop     bc
                ld      (ix+0),a
                inc     ix
                inc     hl
                djnz    signature
                include "cartridge_end.inc"
                ds      2000h, 1
                ds      2000h, 2
                ds      2000h, 3
                ds      2000h, 4
                ds      2000h, 5
                ds      2000h, 6
                ds      2000h, 7

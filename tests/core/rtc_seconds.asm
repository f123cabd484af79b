; Times 600 frames by the clock chip: reads its minutes and seconds, counts 600 frames by the
; VDP's frame flag (S#0 bit 7, cleared by the read), reads them again. RESULT holds the two
; readings as minutes * 60 + seconds (16-bit, low byte first), DONE the mark 0x5A.
RTC_SELECT:     equ     0B4h
RTC_DATA:       equ     0B5h
RTC_MODE:       equ     13
MODE_TIME:      equ     08h             ; timer running, block 0: the time registers
VDP_STATUS:     equ     099h
FRAME_FLAG:     equ     80h
FRAMES:         equ     600
RESULT:         equ     0C000h
DONE:           equ     0C0FFh
DONE_MARK:      equ     05Ah

                org     4000h
                db      "AB"
                dw      start
                ds      12,0

start:          di
                ld      a,RTC_MODE
                out     (RTC_SELECT),a
                ld      a,MODE_TIME
                out     (RTC_DATA),a
                in      a,(VDP_STATUS)          ; a flag already up does not count
                call    read_time
                ld      (RESULT),hl
                ld      bc,FRAMES
frame:          in      a,(VDP_STATUS)
                and     FRAME_FLAG
                jr      z,frame
                dec     bc
                ld      a,b
                or      c
                jr      nz,frame
                call    read_time
                ld      (RESULT+2),hl
                ld      a,DONE_MARK
                ld      (DONE),a
stop:           jr      stop

; HL = minutes * 60 + seconds, read until two readings agree (a second may tick between the
; registers of one reading).
read_time:      call    read_once
                push    hl
                call    read_once
                pop     de
                or      a
                sbc     hl,de
                jr      nz,read_time
                ex      de,hl
                ret

read_once:      ld      a,3
                call    digit
                call    times10
                ld      b,a
                ld      a,2
                call    digit
                add     a,b                     ; minutes
                ld      l,a
                ld      h,0
                add     hl,hl
                add     hl,hl
                ld      d,h
                ld      e,l                     ; 4 x minutes
                add     hl,hl
                add     hl,hl
                add     hl,hl
                add     hl,hl                   ; 64 x minutes
                or      a
                sbc     hl,de                   ; 60 x minutes
                ld      a,1
                call    digit
                call    times10
                ld      b,a
                xor     a
                call    digit
                add     a,b                     ; seconds
                ld      e,a
                ld      d,0
                add     hl,de
                ret

; A = the low four bits of clock register A.
digit:          out     (RTC_SELECT),a
                in      a,(RTC_DATA)
                and     0Fh
                ret

; A = 10 x A.
times10:        add     a,a
                ld      c,a
                add     a,a
                add     a,a
                add     a,c
                ret

                ds      8000h-$, 0FFh

; A binary tape file's program (loaded to and started at 9000h): turns the backdrop dark red and
; prints a text.
WRTVDP:         equ     0047h           ; B value, C register
CHPUT:          equ     00A2h
DARK_RED:       equ     6

                org     9000h
                ld      b, 0F0h | DARK_RED
                ld      c, 7
                call    WRTVDP          ; R#7: white text on dark red
                ld      hl, text
show:           ld      a, (hl)
                or      a
                jr      z, done
                call    CHPUT
                inc     hl
                jr      show
done:           ei
                halt
                jr      done

text:           db      "Loaded from tape", 0

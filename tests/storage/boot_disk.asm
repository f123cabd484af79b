; The first three sectors of a bootable test disk (720 KB, media F9h). The boot sector's program
; notes the first call (carry clear), and on the second (carry set) checks the registers the disk
; ROM passes, reads sectors 1 and 2 to C200h through the BIOS's PHYDIO and jumps there. Sector 1
; turns the backdrop dark red and prints the text that sector 2 holds.
PHYDIO:         equ     0144h
WRTVDP:         equ     0047h           ; B value, C register
CHPUT:          equ     00A2h
DISKVE:         equ     0F323h
MEDIA:          equ     0F9h
DARK_RED:       equ     6

                org     0C000h
                db      0EBh, 0FEh, 90h
                db      "TESTBOOT"
                dw      512             ; bytes per sector
                db      2               ; sectors per cluster
                dw      1               ; reserved sectors
                db      2               ; FATs
                dw      112             ; root entries
                dw      1440            ; sectors
                db      MEDIA
                dw      3               ; sectors per FAT
                dw      9               ; sectors per track
                dw      2               ; sides
                dw      0               ; hidden sectors

entry:          jr      c, second       ; 0C01Eh
                ld      a, 1
                ld      (first_seen), a
                ret

second:         ld      b, a            ; A = 0: drive A
                ld      a, (first_seen)
                dec     a
                or      b
                jr      nz, bad
                ld      a, c
                cp      MEDIA
                jr      nz, bad
                ld      a, h
                cp      DISKVE >> 8
                jr      nz, bad
                ld      a, l
                cp      DISKVE & 0FFh
                jr      nz, bad
                ld      a, d            ; the give-up routine is in RAM
                cp      0C0h
                jr      c, bad

                xor     a               ; drive A
                ld      b, 2
                ld      c, MEDIA
                ld      de, 1
                ld      hl, sector1
                call    PHYDIO          ; carry clear: read
                jp      nc, sector1
                ld      hl, read_failed
                jr      print

bad:            ld      hl, bad_registers
print:          ld      a, (hl)
                or      a
                jr      z, hang
                call    CHPUT
                inc     hl
                jr      print
hang:           jr      hang

first_seen:     db      0
read_failed:    db      "PHYDIO failed", 0
bad_registers:  db      "Bad boot registers", 0
                ds      0C200h - $, 0

sector1:        ld      b, 0F0h | DARK_RED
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
                ds      0C400h - $, 0

text:           db      "Booted from disk", 0
                ds      0C600h - $, 0

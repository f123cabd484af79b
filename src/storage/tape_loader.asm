; Tape loader of this emulator, for system ROMs that bring no BASIC. Machine start puts it into
; page 1 of cartridge slot A (4000h) when a tape is inserted and no cartridge is, so the BIOS's
; slot scan finds it first. Assembled with Debian's z80asm at build time; the bytes are compiled
; into the emulator (tape_loader.cpp).
;
; INIT clears the screen to text mode and reads the tape's first file header through the BIOS
; tape routines (the emulator's traps): a block of ten type bytes and a six-character name.
;   D0h x 10  binary file: shows "Loading NAME", reads the next block (begin, end and start
;             address, then the bytes from begin to end) and calls the start address with
;             interrupts enabled, as BLOAD "CAS:",R does; when the program returns, INIT
;             returns and the BIOS goes on
;   D3h x 10  tokenised BASIC program   } a one-line message that the file needs MSX-BASIC,
;   EAh x 10  ASCII file                } then the machine waits
; Anything else, a read error or a file that would load below 8000h (where this ROM and the
; BIOS are, as BASIC's ROM is on a real machine) gives a one-line message and the machine waits.
;
; RAM: only the 16-byte header buffer on the BIOS's stack.

INITXT:         equ     006Ch           ; text mode 0, cleared
CHPUT:          equ     00A2h           ; print A
TAPION:         equ     00E1h           ; find the next block; carry: failed
TAPIN:          equ     00E4h           ; A = next byte; carry: failed
TAPIOF:         equ     00E7h           ; end of reading

HEADER_SIZE:    equ     16
TYPE_BYTES:     equ     10
NAME_OFFSET:    equ     TYPE_BYTES
NAME_SIZE:      equ     6
TYPE_BINARY:    equ     0D0h
TYPE_BASIC:     equ     0D3h
TYPE_ASCII:     equ     0EAh
LOWEST_PAGE:    equ     80h             ; high byte of the lowest address a file may load to

                org     4000h
                db      "AB"
                dw      init
                ds      12, 0

init:           call    INITXT
                ld      hl, -HEADER_SIZE
                add     hl, sp
                ld      sp, hl
                push    hl
                pop     ix              ; IX: the file header
                call    TAPION
                jr      c, read_error
                push    ix
                pop     hl
                ld      b, HEADER_SIZE
                call    read_bytes
                jr      c, read_error
                call    TAPIOF

                push    ix              ; ten equal type bytes
                pop     hl
                ld      a, (hl)
                ld      b, TYPE_BYTES
check_type:     cp      (hl)
                jr      nz, unknown
                inc     hl
                djnz    check_type
                cp      TYPE_BINARY
                jr      z, binary
                ld      hl, basic_text
                cp      TYPE_BASIC
                jr      z, needs_basic
                ld      hl, ascii_text
                cp      TYPE_ASCII
                jr      z, needs_basic
unknown:        ld      hl, unknown_text
                jr      stop_with

needs_basic:    call    print
                call    print_name
                ld      hl, needs_basic_text
stop_with:      call    print
stop:           ei
stop_wait:      halt
                jr      stop_wait

read_error:     ld      hl, read_error_text
                jr      stop_with

binary:         ld      hl, loading_text
                call    print
                call    print_name
                ld      hl, newline_text
                call    print
                call    TAPION
                jr      c, read_error
                push    ix              ; begin, end and start over the header
                pop     hl
                ld      b, 6
                call    read_bytes
                jr      c, read_error
                ld      e, (ix + 0)
                ld      d, (ix + 1)     ; DE begin
                ld      a, d
                cp      LOWEST_PAGE
                ld      hl, too_low_text
                jr      c, stop_with
                ld      l, (ix + 2)
                ld      h, (ix + 3)     ; HL end
                or      a
                sbc     hl, de
                ld      hl, bad_file_text
                jr      c, stop_with    ; ends before it begins
                ld      l, (ix + 2)
                ld      h, (ix + 3)
                sbc     hl, de          ; carry is clear
                inc     hl
                ld      b, h
                ld      c, l            ; BC bytes, end included
                ex      de, hl          ; HL begin
load:           push    hl
                push    bc
                call    TAPIN
                pop     bc
                pop     hl
                jr      c, read_error
                ld      (hl), a
                inc     hl
                dec     bc
                ld      a, b
                or      c
                jr      nz, load
                call    TAPIOF
                ld      l, (ix + 4)
                ld      h, (ix + 5)     ; start
                ld      sp, ix          ; the header is no longer needed
                ld      ix, HEADER_SIZE
                add     ix, sp
                ld      sp, ix
                ei
                call    jump_hl
                ret

jump_hl:        jp      (hl)

; B bytes from the tape to HL onwards; carry set when the tape ends first.
read_bytes:     push    hl
                push    bc
                call    TAPIN
                pop     bc
                pop     hl
                ret     c
                ld      (hl), a
                inc     hl
                djnz    read_bytes
                ret

; The text at HL up to a zero byte.
print:          ld      a, (hl)
                or      a
                ret     z
                call    CHPUT
                inc     hl
                jr      print

; The file name without its trailing spaces; control characters as '?'.
print_name:     push    ix
                pop     hl
                ld      de, NAME_OFFSET + NAME_SIZE - 1
                add     hl, de
                ld      b, NAME_SIZE
name_trim:      ld      a, (hl)
                cp      ' '
                jr      nz, name_start
                dec     hl
                djnz    name_trim
                ret
name_start:     push    ix
                pop     hl
                ld      de, NAME_OFFSET
                add     hl, de
name_char:      ld      a, (hl)
                cp      ' '
                jr      c, name_odd
                cp      7Fh
                jr      nz, name_put
name_odd:       ld      a, '?'
name_put:       call    CHPUT
                inc     hl
                djnz    name_char
                ret

loading_text:   db      "Loading ", 0
newline_text:   db      13, 10, 0
basic_text:     db      "BASIC file ", 0
ascii_text:     db      "ASCII file ", 0
needs_basic_text: db    " needs MSX-BASIC", 0
unknown_text:   db      "Not a binary tape file", 0
read_error_text: db     "Tape read error", 0
too_low_text:   db      "Can't load below 8000h", 0
bad_file_text:  db      "Bad binary file header", 0

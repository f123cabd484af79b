; A 16 KB cartridge that calls the disk ROM's driver entry points in slot 3-1 through the BIOS's
; inter-slot call and prints the answers on the printer port in hex, one line per call: the
; carry flag ('C' or '-'), A, B and then what the call wrote to memory.
;   GETDPB drive A, DSKCHG drive A (the 18 bytes of the parameter block after the drive byte),
;   DSKIO reading sectors 1 and 2 of drive A (their first four bytes each), DSKIO and GETDPB on
;   the empty drive B.
PRINTER_DATA:   equ     91h
CALSLT:         equ     001Ch           ; IY high: slot ID, IX: address
DISK_SLOT:      equ     87h             ; slot 3-1
DSKIO:          equ     4010h
DSKCHG:         equ     4013h
GETDPB:         equ     4016h
MEDIA:          equ     0F9h
DPB:            equ     0C100h
BUFFER:         equ     0C200h

                org     4000h
                db      "AB"
                dw      init
                ds      12, 0

init:           xor     a
                ld      hl, DPB
                ld      ix, GETDPB
                call    disk
                call    print_dpb

                xor     a
                ld      b, 0FFh
                ld      c, MEDIA
                ld      hl, DPB
                ld      ix, DSKCHG
                call    disk
                call    print_dpb

                xor     a
                ld      b, 2
                ld      c, MEDIA
                ld      de, 1
                ld      hl, BUFFER
                ld      ix, DSKIO
                call    disk            ; carry clear: read
                call    print_result
                ld      hl, BUFFER
                ld      b, 4
                call    print_bytes
                ld      hl, BUFFER + 512
                ld      b, 4
                call    print_bytes
                call    newline

                ld      a, 1
                ld      b, 1
                ld      c, MEDIA
                ld      de, 0
                ld      hl, BUFFER
                ld      ix, DSKIO
                call    disk
                call    print_result
                call    newline

                ld      a, 1
                ld      hl, DPB
                ld      ix, GETDPB
                call    disk
                call    print_result
                call    newline
                di
                halt

; The call at IX in the disk ROM's slot, with the registers as they are.
disk:           ld      iy, DISK_SLOT << 8
                jp      CALSLT

print_dpb:      call    print_result
                ld      hl, DPB + 1
                ld      b, 18
                call    print_bytes
                jr      newline

; Carry, A and B after a call.
print_result:   push    bc
                push    af
                ld      a, '-'
                jr      nc, print_carry
                ld      a, 'C'
print_carry:    out     (PRINTER_DATA), a
                pop     af
                call    hex
                pop     bc
                ld      a, b
                jr      hex

print_bytes:    ld      a, (hl)
                call    hex
                inc     hl
                djnz    print_bytes
                ret

newline:        ld      a, 10
                out     (PRINTER_DATA), a
                ret

hex:            push    af
                rrca
                rrca
                rrca
                rrca
                call    digit
                pop     af
digit:          and     0Fh
                add     a, '0'
                cp      '9' + 1
                jr      c, digit_out
                add     a, 7
digit_out:      out     (PRINTER_DATA), a
                ret

                ds      8000h - $, 0FFh

; screen8.asm: a benchmark cartridge that keeps the VDP command engine busy.
; SCREEN 8 (GRAPHIC7, 212 lines) with 32 16x16 mode-2 sprites, eight on every sprite line,
; moving one pixel per round. Each round fills the top half with HMMV and copies it onto the
; bottom half with LMMM and the XOR operation, waiting for CE between the two. Interrupts stay
; off, so the whole frame time goes to the commands.

vdp_data:   equ 0x98
vdp_ctrl:   equ 0x99
vdp_indir:  equ 0x9b

spr_attr:   equ 0xfa00          ; sprite attribute table (R#5 = 0xf7, R#11 = 1)
spr_color:  equ 0xf800          ; mode-2 colour table, 512 bytes below it
spr_pat:    equ 0xf000          ; sprite patterns (R#6 = 0x1e)

            org 0x4000
            db "AB"
            dw init
            dw 0, 0, 0, 0, 0, 0

init:       di
            ld hl, vdp_regs         ; mode registers
            ld b, vdp_regs_end - vdp_regs
            ld c, 0
set_regs:   ld a, (hl)
            out (vdp_ctrl), a
            ld a, c
            or 0x80
            out (vdp_ctrl), a
            inc hl
            inc c
            djnz set_regs
            xor a                   ; R#25: no YJK; R#23: no vertical scroll
            ld c, 25
            call write_reg
            xor a
            ld c, 23
            call write_reg

            ; Sprite patterns: one solid 16x16 pattern (32 bytes of 0xff).
            ld hl, spr_pat
            call vram_write_addr
            ld b, 32
pat_loop:   ld a, 0xff
            out (vdp_data), a
            djnz pat_loop
            ; Colour rows: 16 per sprite, colour = 1 + sprite number mod 15.
            ld hl, spr_color
            call vram_write_addr
            ld d, 0
col_sprite: ld a, d
            and 15
            or 1
            ld b, 16
col_row:    out (vdp_data), a
            djnz col_row
            inc d
            ld a, d
            cp 32
            jr nz, col_sprite

            xor a
            ld (counter), a         ; round counter: colour and sprite offset
round:      call sprites
            ; HMMV: fill (0,0)-(255,105) with the round's colour.
            ld hl, hmmv_args
            call copy_cmd
            ld a, (counter)
            ld (cmd_buf + 12), a
            call send_cmd
            call wait_ce
            ; LMMM with XOR: copy the top half onto the bottom half.
            ld hl, lmmm_args
            call copy_cmd
            call send_cmd
            call wait_ce
            ld hl, counter
            inc (hl)
            jr round

; Writes A to register C (A is lost).
write_reg:  out (vdp_ctrl), a
            ld a, c
            or 0x80
            out (vdp_ctrl), a
            ret

; Sets the VRAM write address HL in the 64 KB below 0x10000 (R#14 = HL >> 14).
vram_write_addr:
            ld a, h
            rlca
            rlca
            and 3
            ld c, 14
            call write_reg
            ld a, l
            out (vdp_ctrl), a
            ld a, h
            and 0x3f
            or 0x40
            out (vdp_ctrl), a
            ret

; Copies the 15 command bytes (R#32..R#46) at HL into cmd_buf.
copy_cmd:   ld de, cmd_buf
            ld bc, 15
            ldir
            ret

; Sends cmd_buf through the indirect register port (R#17 = 32, auto-increment).
send_cmd:   ld a, 32
            ld c, 17
            call write_reg
            ld hl, cmd_buf
            ld b, 15
            ld c, vdp_indir
            otir
            ret

; Waits until S#2 bit 0 (CE) is clear, then selects S#0 again.
wait_ce:    ld a, 2
            ld c, 15
            call write_reg
ce_loop:    in a, (vdp_ctrl)
            rrca
            jr c, ce_loop
            xor a
            ld c, 15
            jp write_reg

; Places the 32 sprites: four rows of eight, X shifted by the round counter.
sprites:    ld hl, spr_attr
            call vram_write_addr
            ld d, 0                 ; sprite number
spr_loop:   ld a, d                 ; Y = 20 + 48 x (n / 8)
            rrca
            rrca
            rrca
            and 7
            ld b, a
            add a, a
            add a, b                ; 3 x row
            add a, a
            add a, a
            add a, a
            add a, a                ; 48 x row
            add a, 20
            out (vdp_data), a
            ld a, d                 ; X = 30 x (n mod 8) + round
            and 7
            ld b, a
            add a, a
            add a, a
            add a, a
            add a, a                ; 16 x col
            sub b
            sub b                   ; 14 x col
            add a, a                ; 28 x col
            ld hl, counter
            add a, (hl)
            out (vdp_data), a
            xor a                   ; pattern 0
            out (vdp_data), a
            out (vdp_data), a       ; unused byte
            inc d
            ld a, d
            cp 32
            jr nz, spr_loop
            ld a, 216               ; end of the table
            out (vdp_data), a
            ret

; R#0..R#11: GRAPHIC7, display and 16x16 sprites on, 64 KB VRAM, 212 lines, tables as above.
vdp_regs:   db 0x0e, 0x42, 0x1f, 0xff, 0x03, 0xf7, 0x1e, 0x00, 0x08, 0x80, 0x00, 0x01
vdp_regs_end:

hmmv_args:  dw 0, 0, 0, 0, 256, 106
            db 0x00, 0x00, 0xc0
lmmm_args:  dw 0, 0, 0, 106, 256, 106
            db 0x00, 0x00, 0x93

            ds 0x8000 - $, 0xff

cmd_buf:    equ 0xc000              ; RAM of page 3
counter:    equ 0xc010

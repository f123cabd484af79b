; MSX DEMO CARTRIDGE
;
; The emulator's own demo: a 32 KB cartridge ("AB" header at 0x4000, code in page 1, data in
; page 2) for C-BIOS on MSX, MSX2 and MSX2+. It shows one screen after another, every 4 seconds
; or at once when SPACE or the joystick's fire button is pressed:
;
;   SCREEN 0   TEXT1      the demo's name, the machine (from the version byte at 0x002D), keys
;   SCREEN 1   GRAPHIC1   the same in colour, with the whole character set
;   SCREEN 2   GRAPHIC2   diagonal stripes in colour bands, five 16x16 mode-1 sprites
;   SCREEN 5   GRAPHIC4   MSX2 and later: a picture the VDP draws itself (HMMV fills, LMMV with
;                         XOR, LINE, an HMMM copy and LMMC text) under five mode-2 sprites whose
;                         colours change per line and run down them
;   SCREEN 8   GRAPHIC7   MSX2 and later: a gradient through all 256 colours
;   SCREEN 12  YJK        MSX2+ only: a colour field in YJK (R#25), luminance per pixel
;
; In SCREEN 2 and 5 the cursor keys or joystick 1 move the white face.
;
; Music plays from the VBlank interrupt (the H.TIMI hook), 20 frames per beat, 16 beats a loop,
; over the chords C, Am, F, G:
;   PSG channel A   lead, one note a beat
;   SCC channel 1   sine counter-melody, one note every two beats, through 0x9800-0x988F
;   OPLL channel 0  clarinet bass, one note a beat, on ports 0x7C/0x7D (MSX-MUSIC / FM-PAC)
; The notes and what each chip makes of them (clock 3,579,545 Hz):
;   PSG  f = 3579545 / (32 x period)
;        C5 214 = 522.71 Hz, D5 190 = 588.74, E5 170 = 658.00, F5 160 = 699.13,
;        G5 143 = 782.24, A5 127 = 880.79, C6 107 = 1045.43
;   SCC  f = 3579545 / (32 x (period + 1))
;        E4 338 = 329.97 Hz, F4 319 = 349.56, G4 284 = 392.49, A4 253 = 440.40, B4 225 = 494.96
;   OPLL f = F-number x 3579545 / 72 / 2^(19 - block), all in block 3
;        A2 145 = 110.00 Hz, C3 172 = 130.48, D3 194 = 147.17, E3 217 = 164.62,
;        F3 230 = 174.48, G3 258 = 195.72, A3 290 = 220.00, B3 326 = 247.31
; The three chips keep to their own octaves (OPLL below 250 Hz, SCC 330-495 Hz, PSG 520 Hz and
; up), so every note can be told apart in a spectrum of the mix.
;
; (This z80asm wants no space before a string that follows a comma in a db list.)

; ---------------------------------------------------------------------------------------------
; BIOS entry points and system variables

CGTABL:         equ     0004h           ; address of the BIOS font, 256 characters x 8 bytes
MSXVER:         equ     002Dh           ; 0 MSX, 1 MSX2, 2 MSX2+, 3 and up later models
ENASLT:         equ     0024h           ; selects slot A for the page that holds address H
RSLREG:         equ     0138h           ; reads the primary slot register into A
EXPTBL:         equ     0FCC1h          ; per primary slot: bit 7 set when it is expanded
SLTTBL:         equ     0FCC5h          ; per primary slot: its secondary slot register
RG9SAV:         equ     0FFE8h          ; the BIOS's copy of VDP register 9
H_TIMI:         equ     0FD9Fh          ; hook the BIOS calls on every VBlank interrupt

; I/O ports
VDP_DATA:       equ     98h             ; VRAM data
VDP_CTRL:       equ     99h             ; VRAM address, register writes, status reads
VDP_INDIRECT:   equ     9Bh             ; register R#17 points at
PSG_ADDR:       equ     0A0h            ; PSG register number
PSG_WRITE:      equ     0A1h            ; PSG register value
PSG_READ:       equ     0A2h            ; PSG register read (14: joystick)
PPI_KEYS:       equ     0A9h            ; keyboard row, a 0 bit is a pressed key
PPI_ROW:        equ     0AAh            ; bits 0-3 select the keyboard row
OPLL_ADDR:      equ     7Ch             ; OPLL register number
OPLL_DATA:      equ     7Dh             ; OPLL register value

; SCC registers in the cartridge's page 2 (written, never read)
SCC_WAVE:       equ     9800h           ; 32 signed samples per channel
SCC_PERIOD:     equ     9880h           ; 12-bit period of channel 1, low byte first
SCC_VOLUME:     equ     988Ah           ; 4-bit volume of channel 1
SCC_ENABLE:     equ     988Fh           ; bit n: channel n+1 sounds

; VDP register bits
R0_M3:          equ     02h             ; R#0 mode bits M3, M4, M5
R0_M4:          equ     04h
R0_M5:          equ     08h
R1_16K:         equ     80h             ; R#1: 16 KB VRAM (TMS9918)
R1_BL:          equ     40h             ; R#1: display on
R1_IE0:         equ     20h             ; R#1: VBlank interrupt on
R1_M1:          equ     10h             ; R#1: TEXT1
R1_SI:          equ     02h             ; R#1: 16x16 sprites
R8_VR:          equ     08h             ; R#8: 64 KB VRAM chips
R8_SPD:         equ     02h             ; R#8: sprites off
R9_LN:          equ     80h             ; R#9: 212 lines
R9_NT:          equ     02h             ; R#9: 50 Hz timing
R25_YJK:        equ     08h             ; R#25: YJK colours (MSX2+)
S2_TR:          equ     80h             ; S#2: the command engine wants the next byte
S2_CE:          equ     01h             ; S#2: a command is running

; VDP command bytes (R#46): command in the upper nibble, logical operation in the lower
CMD_LINE:       equ     70h
CMD_LMMV:       equ     80h
CMD_LMMC:       equ     0B0h
CMD_HMMV:       equ     0C0h
CMD_HMMM:       equ     0D0h
LOG_XOR:        equ     03h
LOG_TIMP:       equ     08h             ; copy, but leave pixels of colour 0 alone
ARG_MAJ:        equ     01h             ; R#45: Y is the long side of a LINE
ARG_DIX:        equ     04h             ; R#45: towards the left
ARG_DIY:        equ     08h             ; R#45: upwards

; PSG
PSG_MIXER_A:    equ     0BEh            ; R#7: tone on channel A only, no noise, port A in, B out
PSG_PORT_1:     equ     8Fh             ; R#15: joystick port 1, trigger lines as inputs

; OPLL
OPLL_CLARINET:  equ     5               ; built-in instrument 5, no vibrato
KEY_ON_BLOCK3:  equ     10h + 3 * 2     ; register 20h+c: key on, block 3

; Input bits as this program keeps them
IN_UP:          equ     01h
IN_DOWN:        equ     02h
IN_LEFT:        equ     04h
IN_RIGHT:       equ     08h
IN_FIRE:        equ     10h

SCENE_FRAMES:   equ     200             ; 4 seconds at 50 Hz
BEAT_FRAMES:    equ     20
NSPR:           equ     5               ; sprites moved: the face and four balls
FAN_HEIGHT:     equ     99              ; rows the SCREEN 5 line fan spans

; ---------------------------------------------------------------------------------------------
; RAM in page 3 (below the BIOS's work area at 0F380h)

RAM:            equ     0E000h
model:          equ     RAM + 0         ; 0 MSX, 1 MSX2, 2 MSX2+
scene:          equ     RAM + 1         ; current screen, index into the scene tables
scene_left:     equ     RAM + 2         ; word: frames until the next screen
input:          equ     RAM + 4         ; IN_ bits held now
fire_latch:     equ     RAM + 5         ; not 0: fire was pressed since the main loop looked
beat:           equ     RAM + 6         ; 0..15
beat_left:      equ     RAM + 7         ; frames until the next beat
beat_frame:     equ     RAM + 8         ; frames since the beat started
r9_nt:          equ     RAM + 10        ; the machine's 50/60 Hz bit of R#9
sprite_max_y:   equ     RAM + 11        ; lowest top row of a sprite
sprite_end:     equ     RAM + 12        ; Y byte that ends the attribute table (208 or 216)
sprite_page:    equ     RAM + 13        ; VRAM page of the sprite attribute table
sprite_attr:    equ     RAM + 14        ; word: its address in that page
frame_routine:  equ     RAM + 16        ; word: the current screen's per-frame work
text_colour:    equ     RAM + 18
sprites:        equ     RAM + 20        ; NSPR x (x, y, dx, dy)
cmd_buf:        equ     RAM + 40        ; 15 bytes: R#32..R#46 of one VDP command
glyph_buf:      equ     RAM + 64        ; 64 pixel colours of one character
line_buf:       equ     RAM + 100h      ; 256 bytes, 256-aligned
STACK_TOP:      equ     0F000h

; ---------------------------------------------------------------------------------------------
; Cartridge header

                org     4000h
                db      "AB"
                dw      init            ; INIT
                dw      0,0,0           ; STATEMENT, DEVICE, TEXT
                ds      6,0

; ---------------------------------------------------------------------------------------------
; Start: select page 2, learn the model, set up the chips, hook the interrupt, then show the
; screens for ever.

init:           di
                ld      sp,STACK_TOP
                call    select_page2
                di
                ld      hl,RAM          ; all variables start at 0
                ld      de,RAM + 1
                ld      bc,0FFh
                ld      (hl),0
                ldir
                ld      a,(MSXVER)
                cp      3
                jr      c,init_model
                ld      a,2             ; later models run as an MSX2+
init_model:     ld      (model),a
                ld      a,15
                ld      (beat),a        ; the first interrupt starts beat 0
                ld      a,1
                ld      (beat_left),a
                call    vdp_init
                call    sound_init
                ld      a,0C3h          ; H.TIMI: JP on_vblank
                ld      (H_TIMI),a
                ld      hl,on_vblank
                ld      (H_TIMI + 1),hl
                ei

main_loop:      call    start_scene
scene_loop:     ei
                halt                    ; one frame
                ld      hl,(frame_routine)
                call    call_hl
                di
                ld      a,(fire_latch)
                ld      b,a
                xor     a
                ld      (fire_latch),a
                ei
                ld      a,b
                or      a
                jr      nz,next_scene
                ld      hl,(scene_left)
                ld      a,h
                or      l
                jr      nz,scene_loop
next_scene:     ld      a,(model)
                ld      hl,scene_counts
                call    add_hl_a
                ld      b,(hl)
                ld      a,(scene)
                inc     a
                cp      b
                jr      c,next_store
                xor     a
next_store:     ld      (scene),a
                jr      main_loop

; Sets up the current screen and gives it its time.
start_scene:    ld      a,(scene)
                add     a,a
                ld      c,a
                ld      b,0
                ld      hl,scene_frames
                add     hl,bc
                ld      e,(hl)
                inc     hl
                ld      d,(hl)
                ld      (frame_routine),de
                ld      hl,scene_setups
                add     hl,bc
                ld      e,(hl)
                inc     hl
                ld      d,(hl)
                ex      de,hl
                call    call_hl
                ld      hl,SCENE_FRAMES
                ld      (scene_left),hl
                ret

call_hl:        jp      (hl)
frame_none:     ret

add_hl_a:       add     a,l
                ld      l,a
                ret     nc
                inc     h
                ret

; Shows this cartridge's slot in page 2 too (the BIOS only selects page 1 for it): the data
; tables live there, and so do the SCC's registers.
select_page2:   call    RSLREG
                rrca
                rrca
                and     03h             ; primary slot of page 1
                ld      c,a
                ld      b,0
                ld      hl,EXPTBL
                add     hl,bc
                ld      a,(hl)
                and     80h             ; expanded?
                or      c
                ld      c,a
                inc     hl
                inc     hl
                inc     hl
                inc     hl              ; SLTTBL entry of the same slot
                ld      a,(hl)
                and     0Ch             ; secondary slot of page 1
                or      c
                ld      h,80h
                jp      ENASLT

; ---------------------------------------------------------------------------------------------
; VBlank interrupt (called through H.TIMI): input, music, the screen's timer.

on_vblank:      push    af
                push    bc
                push    de
                push    hl
                call    read_input
                call    play_music
                ld      hl,(scene_left)
                ld      a,h
                or      l
                jr      z,ov_counted
                dec     hl
                ld      (scene_left),hl
ov_counted:     pop     hl
                pop     de
                pop     bc
                pop     af
                ret

; Joystick 1 (PSG register 14) and keyboard row 8 (space and the cursor keys), both active low,
; into `input`; a new press of fire sets `fire_latch`.
read_input:     ld      a,15
                out     (PSG_ADDR),a
                ld      a,PSG_PORT_1
                out     (PSG_WRITE),a
                ld      a,14
                out     (PSG_ADDR),a
                in      a,(PSG_READ)
                cpl
                and     IN_UP | IN_DOWN | IN_LEFT | IN_RIGHT | IN_FIRE
                ld      b,a             ; the joystick bits are already in IN_ order
                in      a,(PPI_ROW)
                and     0F0h
                or      8
                out     (PPI_ROW),a
                in      a,(PPI_KEYS)
                cpl
                ld      c,a             ; bit 0 space, 4 left, 5 up, 6 down, 7 right
                bit     0,c
                jr      z,ri_left
                set     4,b             ; IN_FIRE
ri_left:        bit     4,c
                jr      z,ri_up
                set     2,b             ; IN_LEFT
ri_up:          bit     5,c
                jr      z,ri_down
                set     0,b             ; IN_UP
ri_down:        bit     6,c
                jr      z,ri_right
                set     1,b             ; IN_DOWN
ri_right:       bit     7,c
                jr      z,ri_fire
                set     3,b             ; IN_RIGHT
ri_fire:        ld      a,(input)
                cpl
                and     b
                and     IN_FIRE
                jr      z,ri_store
                ld      (fire_latch),a
ri_store:       ld      a,b
                ld      (input),a
                ret

; ---------------------------------------------------------------------------------------------
; Sound

; A = PSG register, E = value.
psg_write:      out     (PSG_ADDR),a
                ld      a,e
                out     (PSG_WRITE),a
                ret

; A = OPLL register, E = value. The chip needs a short pause after the register number and a
; longer one (84 cycles) after the value.
opll_write:     out     (OPLL_ADDR),a
                ld      a,e
                nop
                out     (OPLL_DATA),a
                ex      (sp),hl
                ex      (sp),hl
                ex      (sp),hl
                ex      (sp),hl
                ret

sound_init:     ld      a,7
                ld      e,PSG_MIXER_A
                call    psg_write
                ld      a,8             ; channel A silent until the first beat
                ld      e,0
                call    psg_write
                ld      hl,scc_sine     ; SCC channel 1: a sine, the only channel on
                ld      de,SCC_WAVE
                ld      bc,32
                ldir
                xor     a
                ld      (SCC_VOLUME),a
                ld      a,01h
                ld      (SCC_ENABLE),a
                ld      a,0Eh           ; OPLL: no rhythm section
                ld      e,0
                call    opll_write
                ld      a,20h           ; channel 0 keyed off
                ld      e,0
                call    opll_write
                ld      a,30h           ; channel 0: clarinet at full volume
                ld      e,OPLL_CLARINET * 16
                jp      opll_write

; Once a frame: a new beat every BEAT_FRAMES frames, and the volumes falling during each note.
play_music:     ld      hl,beat_left
                dec     (hl)
                jr      nz,pm_envelope
                ld      (hl),BEAT_FRAMES
                xor     a
                ld      (beat_frame),a
                ld      a,(beat)
                inc     a
                and     15
                ld      (beat),a
                add     a,a
                ld      c,a
                ld      b,0             ; BC = beat x 2
                ld      hl,psg_song     ; PSG lead: period into registers 0 and 1
                add     hl,bc
                ld      e,(hl)
                xor     a
                call    psg_write
                inc     hl
                ld      e,(hl)
                ld      a,1
                call    psg_write
                ld      hl,opll_song    ; FM bass: key off, F-number, key on with block
                add     hl,bc
                ld      a,20h
                ld      e,0
                call    opll_write
                ld      e,(hl)
                ld      a,10h
                call    opll_write
                inc     hl
                ld      e,(hl)
                ld      a,20h
                call    opll_write
                ld      a,(beat)        ; SCC: a new note on even beats
                bit     0,a
                jr      nz,pm_envelope
                ld      c,a             ; word (beat / 2) is at byte offset beat
                ld      hl,scc_song
                add     hl,bc
                ld      a,(hl)
                ld      (SCC_PERIOD),a
                inc     hl
                ld      a,(hl)
                ld      (SCC_PERIOD + 1),a
pm_envelope:    ld      a,(beat_frame)
                ld      c,a
                ld      b,0
                ld      hl,psg_envelope
                add     hl,bc
                ld      e,(hl)
                ld      a,8
                call    psg_write
                ld      a,(beat)        ; the SCC note is two beats long
                bit     0,a
                jr      z,pm_scc
                ld      a,c
                add     a,BEAT_FRAMES
                ld      c,a
pm_scc:         ld      hl,scc_envelope
                add     hl,bc
                ld      a,(hl)
                ld      (SCC_VOLUME),a
                ld      hl,beat_frame
                inc     (hl)
                ret

; ---------------------------------------------------------------------------------------------
; VDP access. Every two-byte sequence on the control port runs with interrupts off, because the
; BIOS's interrupt handler reads the status register through the same port.

; A = value, C = register.
vdp_write_reg:  di
                out     (VDP_CTRL),a
                ld      a,c
                or      80h
                out     (VDP_CTRL),a
                ei
                ret

; Writes the (register, value) pairs at HL up to a register number 0FFh.
vdp_write_regs: ld      a,(hl)
                cp      0FFh
                ret     z
                ld      c,a
                inc     hl
                ld      a,(hl)
                inc     hl
                call    vdp_write_reg
                jr      vdp_write_regs

; A = value for R#1 with the display on.
display_on:     ld      c,1
                jp      vdp_write_reg

; Points the VDP at VRAM address A x 16K + HL (HL below 4000h) for writing. Only the MSX2's
; VDP has R#14 for the upper address bits; the TMS9918 would take it for another register.
vram_write_at:  push    af
                ld      a,(model)
                or      a
                jr      z,vwa_low
                pop     af
                push    af
                ld      c,14
                call    vdp_write_reg
vwa_low:        pop     af
                di
                ld      a,l
                out     (VDP_CTRL),a
                ld      a,h
                and     3Fh
                or      40h
                out     (VDP_CTRL),a
                ei
                ret

; Writes E to the next BC VRAM bytes.
vram_fill:      ld      a,e
                out     (VDP_DATA),a
                dec     bc
                ld      a,b
                or      c
                jr      nz,vram_fill
                ret

; Copies BC bytes from HL to the next VRAM bytes.
vram_copy:      ld      a,(hl)
                out     (VDP_DATA),a
                inc     hl
                dec     bc
                ld      a,b
                or      c
                jr      nz,vram_copy
                ret

; Copies the BIOS font to VRAM address HL (page 0).
load_font:      xor     a
                call    vram_write_at
                ld      hl,(CGTABL)
                ld      bc,2048
                jr      vram_copy

; Reads S#2 (R#15 is set back to 0 for the BIOS at once).
read_s2:        di
                ld      a,2
                out     (VDP_CTRL),a
                ld      a,80h + 15
                out     (VDP_CTRL),a
                in      a,(VDP_CTRL)
                push    af
                xor     a
                out     (VDP_CTRL),a
                ld      a,80h + 15
                out     (VDP_CTRL),a
                ei
                pop     af
                ret

; Waits until the VDP has finished its command.
vdp_wait:       call    read_s2
                and     S2_CE
                jr      nz,vdp_wait
                ret

; Waits until the VDP wants the next byte of a CPU transfer.
wait_tr:        call    read_s2
                and     S2_TR
                jr      z,wait_tr
                ret

; Starts the VDP command whose 15 register values (R#32..R#46) are at HL; HL ends past them.
vdp_command:    push    hl
                call    vdp_wait
                pop     hl
                di
                ld      a,32            ; R#17: R#32 on, counting up
                out     (VDP_CTRL),a
                ld      a,80h + 17
                out     (VDP_CTRL),a
                ld      bc,15 * 256 + VDP_INDIRECT
                otir
                ei
                ret

; Once at start on the MSX2 and later: the registers the TMS9918 does not have.
vdp_init:       ld      a,(model)
                or      a
                ret     z
                ld      a,(RG9SAV)
                and     R9_NT
                ld      (r9_nt),a
                ld      hl,regs_v9938
                jp      vdp_write_regs

; Switches to a screen mode with the display off: the TMS9918 registers (HL), then on the MSX2
; and later the list at DE, whose R#9 gets the machine's 50/60 Hz bit and whose R#25 is written
; only on the MSX2+.
set_mode:       push    de
                call    vdp_write_regs
                pop     hl
                ld      a,(model)
                or      a
                ret     z
sm_next:        ld      a,(hl)
                inc     hl
                cp      0FFh
                ret     z
                ld      c,a
                ld      b,(hl)
                inc     hl
                cp      9
                jr      nz,sm_not9
                ld      a,(r9_nt)
                or      b
                ld      b,a
sm_not9:        ld      a,c
                cp      25
                jr      nz,sm_write
                ld      a,(model)
                cp      2
                jr      c,sm_next       ; the MSX2's V9938 has no R#25
sm_write:       ld      a,b
                call    vdp_write_reg
                jr      sm_next

; Prints the 0-terminated text at HL from VRAM address DE (page 0); HL ends on the terminator.
print_at:       push    hl
                ex      de,hl
                xor     a
                call    vram_write_at
                pop     hl
pa_next:        ld      a,(hl)
                or      a
                ret     z
                out     (VDP_DATA),a
                inc     hl
                jr      pa_next

; Prints a list of (VRAM address, lowest model, text) records up to the address 0FFFFh.
print_list:     ld      e,(hl)
                inc     hl
                ld      d,(hl)
                inc     hl
                ld      a,d
                and     e
                inc     a
                ret     z
                ld      a,(model)
                cp      (hl)
                inc     hl
                jr      c,pl_skip       ; not on this model
                call    print_at
                inc     hl
                jr      print_list
pl_skip:        ld      a,(hl)
                inc     hl
                or      a
                jr      nz,pl_skip
                jr      print_list

; Prints the machine's name at VRAM address DE.
print_model:    ld      a,(model)
                add     a,a
                ld      hl,model_names
                call    add_hl_a
                ld      a,(hl)
                inc     hl
                ld      h,(hl)
                ld      l,a
                jr      print_at

; ---------------------------------------------------------------------------------------------
; SCREEN 0: TEXT1

setup_text1:    ld      hl,regs_text1
                ld      de,regs2_192
                call    set_mode
                ld      hl,0800h
                call    load_font
                ld      hl,0000h
                xor     a
                call    vram_write_at
                ld      bc,40 * 24
                ld      e,' '
                call    vram_fill
                ld      hl,text1_lines
                call    print_list
                ld      de,3 * 40 + 11
                call    print_model
                ld      a,R1_16K | R1_BL | R1_IE0 | R1_M1
                jp      display_on

; ---------------------------------------------------------------------------------------------
; SCREEN 1: GRAPHIC1

setup_graphic1: ld      hl,regs_graphic1
                ld      de,regs2_192
                call    set_mode
                ld      hl,0000h
                call    load_font
                ld      hl,2000h        ; one colour pair per 8 characters
                xor     a
                call    vram_write_at
                ld      hl,g1_colours
                ld      bc,32
                call    vram_copy
                ld      hl,1B00h        ; no sprites
                xor     a
                call    vram_write_at
                ld      a,208
                out     (VDP_DATA),a
                ld      hl,1800h
                xor     a
                call    vram_write_at
                ld      bc,32 * 24
                ld      e,' '
                call    vram_fill
                ld      hl,1800h + 10 * 32      ; the character set, 8 rows of 32
                xor     a
                call    vram_write_at
                xor     a
g1_charset:     out     (VDP_DATA),a
                inc     a
                jr      nz,g1_charset
                ld      hl,g1_lines
                call    print_list
                ld      de,1800h + 4 * 32 + 11
                call    print_model
                ld      a,R1_16K | R1_BL | R1_IE0
                jp      display_on

; ---------------------------------------------------------------------------------------------
; SCREEN 2: GRAPHIC2 with mode-1 sprites

setup_graphic2: ld      hl,regs_graphic2
                ld      de,regs2_192
                call    set_mode
                ; Pattern table: tile row q (0..23), column c, pixel row s; the byte address is
                ; q x 256 + c x 8 + s. Stripes 8 pixels wide run diagonally; rows 0 and 23 are
                ; left blank for the titles.
                ld      hl,0000h
                xor     a
                call    vram_write_at
                ld      d,0             ; q
g2p_row:        ld      e,0             ; c
g2p_col:        ld      b,0             ; s
g2p_line:       ld      a,d
                or      a
                jr      z,g2p_blank
                cp      23
                jr      z,g2p_blank
                ld      hl,stripe_masks
                ld      a,b
                call    add_hl_a
                ld      a,d
                add     a,e
                and     1
                ld      a,(hl)
                jr      nz,g2p_out      ; odd tiles start with the stripe
                cpl
                jr      g2p_out
g2p_blank:      xor     a
g2p_out:        out     (VDP_DATA),a
                inc     b
                ld      a,b
                cp      8
                jr      nz,g2p_line
                inc     e
                ld      a,e
                cp      32
                jr      nz,g2p_col
                inc     d
                ld      a,d
                cp      24
                jr      nz,g2p_row
                ; Colour table: one colour pair per tile row.
                ld      hl,2000h
                xor     a
                call    vram_write_at
                ld      hl,g2_bands
                ld      d,24
g2c_row:        ld      e,(hl)
                inc     hl
                push    hl
                ld      bc,256
                call    vram_fill
                pop     hl
                dec     d
                jr      nz,g2c_row
                ; Name table: every third of the screen shows its own 256 patterns.
                ld      hl,1800h
                xor     a
                call    vram_write_at
                ld      b,3
g2n_third:      xor     a
g2n_next:       out     (VDP_DATA),a
                inc     a
                jr      nz,g2n_next
                djnz    g2n_third
                ; Titles drawn into the patterns of rows 0 and 23.
                ld      hl,g2_title
                ld      de,0 * 256 + 7 * 8
                call    g2_text
                ld      hl,g2_footer
                ld      de,23 * 256 + 5 * 8
                call    g2_text
                ; Sprites: patterns at 3800h, attributes at 1B00h.
                ld      hl,3800h
                xor     a
                call    vram_write_at
                call    load_sprite_shapes
                ld      hl,1B00h
                xor     a
                ld      b,192 - 16
                ld      c,208
                call    start_sprites
                ld      a,R1_16K | R1_BL | R1_IE0 | R1_SI
                jp      display_on

; Draws the text at HL into GRAPHIC2 patterns from pattern address DE (q x 256 + c x 8): the
; characters of one tile row follow each other in the pattern table.
g2_text:        push    hl
                ex      de,hl
                xor     a
                call    vram_write_at
                pop     hl
g2t_char:       ld      a,(hl)
                or      a
                ret     z
                inc     hl
                push    hl
                call    glyph_address
                ld      b,8
g2t_byte:       ld      a,(hl)
                out     (VDP_DATA),a
                inc     hl
                djnz    g2t_byte
                pop     hl
                jr      g2t_char

; HL = the font's 8 bytes of character A.
glyph_address:  ld      l,a
                ld      h,0
                add     hl,hl
                add     hl,hl
                add     hl,hl
                ld      de,(CGTABL)
                add     hl,de
                ret

frame_graphic2: call    move_sprites
                jp      put_sprites

; ---------------------------------------------------------------------------------------------
; Sprites shared by SCREEN 2 (mode 1) and SCREEN 5 (mode 2)

; Writes the two 16x16 shapes (ball 0, face 4) at the VRAM address already set.
load_sprite_shapes:
                ld      hl,sprite_shapes
                ld      bc,64
                jp      vram_copy

; Starts the sprites from their first positions. A:HL = attribute table, B = lowest top row,
; C = the Y byte that ends the table.
start_sprites:  ld      (sprite_attr),hl
                ld      (sprite_page),a
                ld      a,b
                ld      (sprite_max_y),a
                ld      a,c
                ld      (sprite_end),a
                ld      hl,sprite_starts
                ld      de,sprites
                ld      bc,NSPR * 4
                ldir
                jp      put_sprites

; The face follows the input, the balls bounce off the edges.
move_sprites:   ld      a,(input)
                ld      b,a
                ld      hl,sprites      ; face x
                ld      c,256 - 16
                bit     2,b             ; IN_LEFT
                call    nz,step_down
                bit     3,b             ; IN_RIGHT
                call    nz,step_up
                inc     hl              ; face y
                ld      a,(sprite_max_y)
                ld      c,a
                bit     0,b             ; IN_UP
                call    nz,step_down
                bit     1,b             ; IN_DOWN
                call    nz,step_up
                ld      ix,sprites + 4
                ld      b,NSPR - 1
ms_ball:        ld      a,(ix + 0)
                add     a,(ix + 2)
                cp      256 - 16 + 1    ; past either edge (a step left of 0 wraps to 254)
                jr      c,ms_x_ok
                ld      a,(ix + 2)
                neg
                ld      (ix + 2),a
                add     a,(ix + 0)
ms_x_ok:        ld      (ix + 0),a
                ld      a,(sprite_max_y)
                inc     a
                ld      c,a
                ld      a,(ix + 1)
                add     a,(ix + 3)
                cp      c
                jr      c,ms_y_ok
                ld      a,(ix + 3)
                neg
                ld      (ix + 3),a
                add     a,(ix + 1)
ms_y_ok:        ld      (ix + 1),a
                ld      de,4
                add     ix,de
                djnz    ms_ball
                ret

; (HL) - 2, not below 0.
step_down:      ld      a,(hl)
                sub     2
                jr      nc,sd_store
                xor     a
sd_store:       ld      (hl),a
                ret

; (HL) + 2, not above C.
step_up:        ld      a,(hl)
                add     a,2
                cp      c
                jr      c,su_store
                ld      a,c
su_store:       ld      (hl),a
                ret

; Writes the attribute table: Y, X, pattern, colour for each sprite, then the end marker. A
; sprite whose Y byte is y covers the lines y+1 to y+16.
put_sprites:    ld      hl,(sprite_attr)
                ld      a,(sprite_page)
                call    vram_write_at
                ld      hl,sprites
                ld      de,sprite_looks
                ld      b,NSPR
ps_next:        ld      c,(hl)          ; x
                inc     hl
                ld      a,(hl)          ; y
                inc     hl
                inc     hl
                inc     hl
                dec     a
                out     (VDP_DATA),a
                ld      a,c
                out     (VDP_DATA),a
                ld      a,(de)          ; pattern
                inc     de
                out     (VDP_DATA),a
                ld      a,(de)          ; colour (mode 2 takes it from the colour table)
                inc     de
                out     (VDP_DATA),a
                djnz    ps_next
                ld      a,(sprite_end)
                out     (VDP_DATA),a
                ret

; ---------------------------------------------------------------------------------------------
; SCREEN 5: GRAPHIC4, drawn by the VDP, with mode-2 sprites

setup_screen5:  ld      hl,regs_screen5
                ld      de,regs2_screen5
                call    set_mode
                ld      hl,s5_commands
                ld      b,S5_COMMANDS
ss5_command:    push    bc
                call    vdp_command
                pop     bc
                djnz    ss5_command
                call    draw_fan
                ld      hl,s5_title
                ld      de,8 * 256 + 98 ; x 8, y 98
                ld      a,15
                call    bitmap_text
                call    vdp_wait
                ld      hl,3800h        ; sprite patterns at 7800h
                ld      a,1
                call    vram_write_at
                call    load_sprite_shapes
                ld      hl,3600h        ; attributes at 7600h, colours at 7400h
                ld      a,1
                ld      b,212 - 16
                ld      c,216
                call    start_sprites
                call    put_line_colours
                ld      a,R1_BL | R1_IE0 | R1_SI
                jp      display_on

; A fan of lines from the bottom centre (128, 211) to every 8th pixel of row 211 - FAN_HEIGHT,
; in colours 2 to 15. Each line's long side decides MAJ.
draw_fan:       ld      b,0             ; x of the far end
                ld      c,2             ; colour
df_line:        push    bc
                ld      ix,cmd_buf
                ld      (ix + 4),128    ; DX
                ld      (ix + 5),0
                ld      (ix + 6),211    ; DY
                ld      (ix + 7),0
                ld      (ix + 9),0
                ld      (ix + 11),0
                ld      (ix + 12),c     ; CLR
                ld      (ix + 14),CMD_LINE
                ld      d,ARG_DIY
                ld      a,b
                sub     128
                jr      nc,df_right
                neg
                ld      d,ARG_DIY | ARG_DIX
df_right:       cp      FAN_HEIGHT
                jr      c,df_steep
                ld      (ix + 8),a      ; NX: the long side is across
                ld      (ix + 10),FAN_HEIGHT
                jr      df_go
df_steep:       ld      (ix + 8),FAN_HEIGHT
                ld      (ix + 10),a     ; NY: the short side
                set     0,d             ; ARG_MAJ
df_go:          ld      (ix + 13),d
                ld      hl,cmd_buf
                call    vdp_command
                pop     bc
                inc     c
                ld      a,c
                cp      16
                jr      c,df_colour
                ld      c,2
df_colour:      ld      a,b
                cp      255
                ret     z
                add     a,8
                jr      nc,df_next
                ld      a,255           ; the last line ends at the right edge
df_next:        ld      b,a
                jr      df_line

; Draws the text at HL in colour A with the LMMC command, from x = D, y = E, 8 x 8 pixels per
; character; colour-0 pixels are left alone (TIMP). Works in SCREEN 5 and 8.
bitmap_text:    ld      (text_colour),a
bt_char:        ld      a,(hl)
                or      a
                ret     z
                inc     hl
                push    hl
                push    de
                call    expand_glyph
                pop     de
                ld      ix,cmd_buf
                ld      (ix + 4),d      ; DX
                ld      (ix + 5),0
                ld      (ix + 6),e      ; DY
                ld      (ix + 7),0
                ld      (ix + 8),8      ; NX
                ld      (ix + 9),0
                ld      (ix + 10),8     ; NY
                ld      (ix + 11),0
                ld      a,(glyph_buf)
                ld      (ix + 12),a     ; CLR: the first pixel (writing it also clears TR)
                ld      (ix + 13),0
                ld      (ix + 14),CMD_LMMC | LOG_TIMP
                push    de
                ld      hl,cmd_buf
                call    vdp_command
                ld      hl,glyph_buf + 1
                ld      b,63
bt_pixel:       call    wait_tr
                ld      a,(hl)
                inc     hl
                ld      c,44
                call    vdp_write_reg
                djnz    bt_pixel
                pop     de
                ld      a,d
                add     a,8
                ld      d,a
                pop     hl
                jr      bt_char

; Character A as 64 pixel colours in glyph_buf: text_colour for set bits, 0 for the others.
expand_glyph:   call    glyph_address
                ld      de,glyph_buf
                ld      a,(text_colour)
                ld      c,a
                ld      b,8
eg_row:         push    bc
                ld      a,(hl)
                inc     hl
                ld      b,8
eg_pixel:       rlca
                push    af
                ld      a,0
                jr      nc,eg_store
                ld      a,c
eg_store:       ld      (de),a
                inc     de
                pop     af
                djnz    eg_pixel
                pop     bc
                djnz    eg_row
                ret

; Mode-2 sprite colours, one per line (16 bytes per sprite at 7400h): the face is white, the
; balls show a rainbow that runs down them as the frames go by.
put_line_colours:
                ld      hl,3400h
                ld      a,1
                call    vram_write_at
                ld      b,16
                ld      a,15
plc_face:       out     (VDP_DATA),a
                djnz    plc_face
                ld      a,(scene_left)  ; the phase counts with the screen's own time
                rrca
                ld      c,a
                ld      d,NSPR - 1
plc_ball:       ld      b,16
                ld      e,c
plc_line:       ld      a,e
                and     0Fh
                ld      hl,rainbow
                call    add_hl_a
                ld      a,(hl)
                out     (VDP_DATA),a
                inc     e
                djnz    plc_line
                ld      a,c
                add     a,5
                ld      c,a
                dec     d
                jr      nz,plc_ball
                ret

frame_screen5:  call    move_sprites
                call    put_sprites
                jp      put_line_colours

; ---------------------------------------------------------------------------------------------
; SCREEN 8: GRAPHIC7 gradient. A pixel's byte is green (bits 7-5) from the row, red (bits 4-2)
; from x / 32 and blue (bits 1-0) from x / 8: together x / 8 with the row's green on top, so all
; 256 colours appear.

setup_screen8:  ld      hl,regs_screen8
                ld      de,regs2_screen8
                call    set_mode
                ld      hl,line_buf
                ld      b,0
s8_fill:        ld      a,b
                rrca
                rrca
                rrca
                and     1Fh
                ld      (hl),a
                inc     hl
                inc     b
                jr      nz,s8_fill
                ld      hl,0000h
                xor     a
                call    vram_write_at
                ld      d,0             ; green of the band
                ld      e,27            ; rows left in the band
                ld      c,212
s8_row:         ld      hl,line_buf
                ld      b,0
s8_pixel:       ld      a,(hl)
                or      d
                out     (VDP_DATA),a
                inc     l
                djnz    s8_pixel
                dec     e
                jr      nz,s8_same
                ld      e,27
                ld      a,d
                add     a,20h
                ld      d,a
s8_same:        dec     c
                jr      nz,s8_row
                ld      hl,s8_title
                ld      de,8 * 256 + 4  ; x 8, y 4
                ld      a,0FFh
                call    bitmap_text
                call    vdp_wait
                ld      a,R1_BL | R1_IE0
                jp      display_on

; ---------------------------------------------------------------------------------------------
; SCREEN 12: YJK. Four pixels share J and K (6-bit signed, low bits in bytes 0 and 2, high bits
; in bytes 1 and 3) and each has its own 5-bit luminance Y in bits 7-3. J runs from -16 at the
; left to 15 at the right, K from -13 at the top to 13 at the bottom, Y rises in a sawtooth
; every 32 pixels.

setup_yjk:      ld      hl,regs_screen8
                ld      de,regs2_yjk
                call    set_mode
                ld      hl,line_buf     ; per x: Y << 3, plus J's bits in bytes 2 and 3
                ld      b,0
yjk_fill:       ld      a,b
                rrca
                and     0Fh
                add     a,10            ; Y = 10..25
                add     a,a
                add     a,a
                add     a,a
                ld      c,a
                ld      a,b
                and     3
                cp      2
                jr      c,yjk_store     ; bytes 0 and 1 take K per row
                ld      a,b
                rrca
                rrca
                rrca
                and     1Fh
                sub     16
                ld      e,a             ; J = x / 8 - 16
                ld      a,b
                and     3
                cp      3
                ld      a,e
                jr      nz,yjk_low
                rrca
                rrca
                rrca
yjk_low:        and     7
                or      c
                ld      c,a
yjk_store:      ld      (hl),c
                inc     hl
                inc     b
                jr      nz,yjk_fill
                ld      hl,0000h
                xor     a
                call    vram_write_at
                ld      d,0             ; row
yjk_row:        ld      a,d
                rrca
                rrca
                rrca
                and     1Fh
                sub     13
                ld      e,a             ; K = row / 8 - 13
                and     7
                ld      b,a             ; K bits 2-0 for byte 0
                ld      a,e
                rrca
                rrca
                rrca
                and     7
                ld      c,a             ; K bits 5-3 for byte 1
                ld      hl,line_buf
yjk_group:      ld      a,(hl)
                or      b
                out     (VDP_DATA),a
                inc     l
                ld      a,(hl)
                or      c
                out     (VDP_DATA),a
                inc     l
                ld      a,(hl)
                out     (VDP_DATA),a
                inc     l
                ld      a,(hl)
                out     (VDP_DATA),a
                inc     l
                jr      nz,yjk_group
                inc     d
                ld      a,d
                cp      212
                jr      nz,yjk_row
                ld      a,R1_BL | R1_IE0
                jp      display_on

; =============================================================================================
; Page 2: data. The code above only reaches it once select_page2 has run.

                ds      8000h - $,0FFh

scene_setups:   dw      setup_text1, setup_graphic1, setup_graphic2
                dw      setup_screen5, setup_screen8, setup_yjk
scene_frames:   dw      frame_none, frame_none, frame_graphic2
                dw      frame_screen5, frame_none, frame_none
scene_counts:   db      3, 5, 6         ; screens shown by MSX, MSX2, MSX2+

model_names:    dw      name_msx, name_msx2, name_msx2p
name_msx:       db      "MSX",0
name_msx2:      db      "MSX2",0
name_msx2p:     db      "MSX2+",0

; Register lists: (register, value) pairs, 0FFh at the end. R#1 comes first and leaves the
; display off while the screen is built.
regs_text1:     db      1,R1_16K | R1_IE0 | R1_M1
                db      0,0
                db      2,00h           ; names at 0000h
                db      4,01h           ; patterns at 0800h
                db      7,0F4h          ; white on dark blue
                db      0FFh
regs_graphic1:  db      1,R1_16K | R1_IE0
                db      0,0
                db      2,06h           ; names at 1800h
                db      3,80h           ; colours at 2000h
                db      4,00h           ; patterns at 0000h
                db      5,36h           ; sprite attributes at 1B00h
                db      6,07h           ; sprite patterns at 3800h
                db      7,04h           ; dark blue backdrop
                db      0FFh
regs_graphic2:  db      1,R1_16K | R1_IE0 | R1_SI
                db      0,R0_M3
                db      2,06h           ; names at 1800h
                db      3,0FFh          ; colours at 2000h, 6 KB
                db      4,03h           ; patterns at 0000h, 6 KB
                db      5,36h           ; sprite attributes at 1B00h
                db      6,07h           ; sprite patterns at 3800h
                db      7,01h           ; black backdrop
                db      0FFh
regs_screen5:   db      1,R1_IE0 | R1_SI
                db      0,R0_M4 | R0_M3
                db      2,1Fh           ; bitmap at 0000h
                db      5,0EFh          ; sprite attributes at 7600h, colours at 7400h
                db      6,0Fh           ; sprite patterns at 7800h
                db      7,00h
                db      0FFh
regs_screen8:   db      1,R1_IE0
                db      0,R0_M5 | R0_M4 | R0_M3
                db      2,1Fh           ; bitmap at 0000h
                db      7,00h
                db      0FFh
regs_v9938:     db      10,0            ; upper colour table bits
                db      11,0            ; upper sprite attribute bits
                db      14,0            ; VRAM page
                db      15,0            ; status register 0, which the BIOS reads
                db      18,0            ; no display adjust
                db      23,0            ; no vertical scroll
                db      0FFh
regs2_192:      db      8,R8_VR, 9,0, 25,0, 0FFh
regs2_screen5:  db      8,R8_VR, 9,R9_LN, 25,0, 0FFh
regs2_screen8:  db      8,R8_VR | R8_SPD, 9,R9_LN, 25,0, 0FFh
regs2_yjk:      db      8,R8_VR | R8_SPD, 9,R9_LN, 25,R25_YJK, 0FFh

; SCREEN 0 text: (VRAM address, lowest model, text)
text1_lines:    dw      1 * 40 + 11
                db      0,"MSX DEMO CARTRIDGE",0
                dw      3 * 40 + 2
                db      0,"Machine:",0
                dw      5 * 40 + 2
                db      0,"This is SCREEN 0 (TEXT1, 40 columns).",0
                dw      7 * 40 + 2
                db      0,"The screens, each for 4 seconds:",0
                dw      8 * 40 + 3
                db      0,"SCREEN 0, 1  text",0
                dw      9 * 40 + 3
                db      0,"SCREEN 2     picture, mode-1 sprites",0
                dw      10 * 40 + 3
                db      1,"SCREEN 5     VDP commands, sprites",0
                dw      11 * 40 + 3
                db      1,"SCREEN 8     256-colour gradient",0
                dw      12 * 40 + 3
                db      2,"SCREEN 12    YJK colours",0
                dw      15 * 40 + 2
                db      0,"Music: PSG lead, SCC melody, FM bass",0
                dw      16 * 40 + 2
                db      0,"(FM needs MSX-MUSIC or an FM-PAC)",0
                dw      19 * 40 + 2
                db      0,"SPACE or FIRE     next screen",0
                dw      20 * 40 + 2
                db      0,"CURSORS or STICK  move the face",0
                dw      0FFFFh

; SCREEN 1 text
g1_lines:       dw      1800h + 1 * 32 + 7
                db      0,"MSX DEMO CARTRIDGE",0
                dw      1800h + 3 * 32 + 2
                db      0,"SCREEN 1 (GRAPHIC1)",0
                dw      1800h + 4 * 32 + 2
                db      0,"Machine:",0
                dw      1800h + 6 * 32 + 2
                db      0,"Every 8 characters have",0
                dw      1800h + 7 * 32 + 2
                db      0,"their own colours:",0
                dw      1800h + 20 * 32 + 2
                db      0,"SPACE or FIRE: next screen",0
                dw      0FFFFh

; Colour pairs (foreground, background) of the 32 groups of 8 characters.
g1_colours:     db      0F0h, 0F0h, 0F0h, 0F0h, 0F0h, 0F0h, 0F0h, 0F0h
                db      0B0h, 0A0h, 090h, 080h, 0D0h, 070h, 030h, 0B0h
                db      0F6h, 0F8h, 0F9h, 01Bh, 01Ah, 013h, 0F2h, 0FCh
                db      017h, 0F5h, 0F4h, 0FDh, 01Eh, 0FEh, 0F1h, 01Fh

; SCREEN 2: the stripe's bits for each pixel row of a tile, and a colour pair per tile row
stripe_masks:   db      0FFh, 0FEh, 0FCh, 0F8h, 0F0h, 0E0h, 0C0h, 080h
g2_bands:       db      0F1h
                db      0B9h, 0A8h, 096h, 086h, 0B6h, 0A9h, 032h, 03Ch
                db      02Ch, 07Ch, 075h, 054h, 074h, 0D4h, 0D5h, 0DEh
                db      0E4h, 094h, 0B4h, 0A4h, 034h, 02Ch
                db      0F1h
g2_title:       db      "SCREEN 2: GRAPHIC2",0
g2_footer:      db      "MODE-1 SPRITES, 16X16",0

; 16x16 sprite shapes: left 8 columns of rows 0-15, then the right 8 columns.
sprite_shapes:  ; pattern 0: a ball
                db      07h, 1Fh, 3Fh, 7Fh, 7Fh, 0FFh, 0FFh, 0FFh
                db      0FFh, 0FFh, 0FFh, 7Fh, 7Fh, 3Fh, 1Fh, 07h
                db      0E0h, 0F8h, 0FCh, 0FEh, 0FEh, 0FFh, 0FFh, 0FFh
                db      0FFh, 0FFh, 0FFh, 0FEh, 0FEh, 0FCh, 0F8h, 0E0h
                ; pattern 4: a face
                db      07h, 1Fh, 3Fh, 73h, 73h, 0F3h, 0FFh, 0FFh
                db      0FFh, 0DFh, 0EFh, 77h, 78h, 3Fh, 1Fh, 07h
                db      0E0h, 0F8h, 0FCh, 0CEh, 0CEh, 0CFh, 0FFh, 0FFh
                db      0FFh, 0FBh, 0F7h, 0EEh, 1Eh, 0FCh, 0F8h, 0E0h
; Per sprite: pattern number and mode-1 colour.
sprite_looks:   db      4,15, 0,8, 0,10, 0,3, 0,13
; Per sprite: x, y, dx, dy at the start of the screen.
sprite_starts:  db      120,80,0,0
                db      20,30,1,1
                db      200,40,-2,1
                db      60,120,2,-1
                db      160,150,-1,-2
rainbow:        db      8, 9, 11, 10, 3, 2, 12, 7, 5, 4, 13, 6, 8, 9, 11, 15

; SCREEN 5: the commands, R#32..R#46 each: SX, SY, DX, DY, NX, NY, CLR, ARG, CMD
s5_commands:    dw      0,0, 0,0, 256,212       ; dark blue everywhere
                db      44h,0,CMD_HMMV
                dw      0,0, 0,94, 256,118      ; black below
                db      11h,0,CMD_HMMV
                dw      0,0, 10,10, 70,50       ; three rectangles XORed onto each other
                db      0Fh,0,CMD_LMMV | LOG_XOR
                dw      0,0, 40,30, 70,50
                db      0Ch,0,CMD_LMMV | LOG_XOR
                dw      0,0, 25,45, 60,44
                db      06h,0,CMD_LMMV | LOG_XOR
                dw      8,8, 136,8, 112,84      ; and a copy of them on the right
                db      0,0,CMD_HMMM
S5_COMMANDS:    equ     6
s5_title:       db      "SCREEN 5 - HMMV LMMV LINE HMMM",0
s8_title:       db      "SCREEN 8 - 256 COLOURS",0

; Music: one entry per beat (PSG, OPLL) or per two beats (SCC)
psg_song:       dw      170, 190, 214, 170      ; E5 D5 C5 E5
                dw      127, 143, 170, 214      ; A5 G5 E5 C5
                dw      160, 127, 107, 127      ; F5 A5 C6 A5
                dw      143, 160, 170, 190      ; G5 F5 E5 D5
scc_song:       dw      284, 338, 253, 338      ; G4 E4 A4 E4
                dw      319, 253, 284, 225      ; F4 A4 G4 B4
; OPLL: F-number bits 0-7, then key on, block 3 and F-number bit 8
opll_song:      db      172 & 0FFh, KEY_ON_BLOCK3 + 172 / 256  ; C3
                db      258 & 0FFh, KEY_ON_BLOCK3 + 258 / 256  ; G3
                db      217 & 0FFh, KEY_ON_BLOCK3 + 217 / 256  ; E3
                db      258 & 0FFh, KEY_ON_BLOCK3 + 258 / 256  ; G3
                db      145 & 0FFh, KEY_ON_BLOCK3 + 145 / 256  ; A2
                db      217 & 0FFh, KEY_ON_BLOCK3 + 217 / 256  ; E3
                db      172 & 0FFh, KEY_ON_BLOCK3 + 172 / 256  ; C3
                db      217 & 0FFh, KEY_ON_BLOCK3 + 217 / 256  ; E3
                db      230 & 0FFh, KEY_ON_BLOCK3 + 230 / 256  ; F3
                db      172 & 0FFh, KEY_ON_BLOCK3 + 172 / 256  ; C3
                db      290 & 0FFh, KEY_ON_BLOCK3 + 290 / 256  ; A3
                db      172 & 0FFh, KEY_ON_BLOCK3 + 172 / 256  ; C3
                db      258 & 0FFh, KEY_ON_BLOCK3 + 258 / 256  ; G3
                db      194 & 0FFh, KEY_ON_BLOCK3 + 194 / 256  ; D3
                db      326 & 0FFh, KEY_ON_BLOCK3 + 326 / 256  ; B3
                db      194 & 0FFh, KEY_ON_BLOCK3 + 194 / 256  ; D3
; Volumes during a note, frame by frame
psg_envelope:   db      13, 13, 12, 12, 12, 12, 11, 11, 11, 11
                db      11, 10, 10, 10, 10, 10, 10, 9, 9, 9
scc_envelope:   db      14, 14, 14, 13, 13, 13, 13, 13, 12, 12
                db      12, 12, 12, 12, 11, 11, 11, 11, 11, 11
                db      11, 11, 10, 10, 10, 10, 10, 10, 10, 10
                db      10, 9, 9, 9, 9, 9, 9, 9, 9, 9
; One cycle of a sine, 32 signed samples
scc_sine:       db      0, 25, 49, 71, 90, 106, 117, 125
                db      127, 125, 117, 106, 90, 71, 49, 25
                db      0, -25, -49, -71, -90, -106, -117, -125
                db      -127, -125, -117, -106, -90, -71, -49, -25

                ds      0C000h - $,0FFh

; Disk ROM of this emulator, for system ROMs that bring no disk system (16 KB, slot 3-1,
; 4000h-7FFFh). Assembled with Debian's z80asm at build time; run.sh installs it as disk.rom
; when the run folder has none.
;
; There is no floppy controller: machine start writes the trap opcode (ED FE, then RET) over the
; driver entry points DSKIO, DSKCHG, GETDPB, DSKFMT and DRVOFF, and the emulator does their work
; on the disk images. The jumps assembled there answer "not ready" on a machine without traps.
;
; INIT, called by the BIOS's slot scan with page 0 on the BIOS, page 1 on this ROM and pages 2
; and 3 on RAM, sets up the part of the disk system's work area that a boot program uses:
;
;   DISKVE   F323h  pointer to the disk error handler's address (the handler here says abort)
;   RAMAD0-3 F341h  slot of the RAM in pages 0, 1, 2 and 3
;   NMBDRV   F347h  number of drives: 2
;   MASTERS  F348h  slot of the master disk ROM: this one
;   DPBLIST  F355h  drive parameter block pointers of drives A to H (A and B here, the rest 0)
;   BDOS     F37Dh  JP to the function entry: a small subset, see bdos below
;   DRVTBL   FB21h  drives and slot of each of four disk interfaces (one interface, 2 drives)
;   H.PHYD   FFA7h  the hook the BIOS's PHYDIO (0144h) calls: an inter-slot call to DSKIO
;   HIMEM    FC4Ah  lowered to the bottom of the disk work area, F1C9h
;
; This ROM's own RAM sits at the bottom of the disk work area (F1C9h-F37Fh), which software that
; boots from disk leaves to the disk system: the two drive parameter blocks, the code that must
; run whatever page 1 shows (the BDOS entry's inter-slot call, the give-up routine, the error
; handler) and five bytes of variables: 77 bytes, F1C9h-F215h. The BIOS's stack is above it
; (below F300h under C-BIOS) while INIT runs.
;
; Then, when drive A holds a disk whose boot sector is executable, INIT reads that sector to
; C000h and starts it as the disk system does: a CALL to C01Eh with carry clear and, when that
; returns, a second CALL with carry set. The sector counts as executable when it starts with a
; jump (EBh or E9h), has code at its entry (not 00h) and is no PC boot sector (those end with
; 55h AAh and hold x86 code). Before the first call the screen is set to text mode (INITXT).
; The registers at both calls:
;
;   F      carry clear on the first call, set on the second
;   A      0: the drive the sector came from (drive A)
;   C      media descriptor of that disk (from its parameter block)
;   DE     address of the give-up routine (RAM, so it works whatever page 1 shows): a boot
;          program that cannot start jumps there, with any stack, to end the boot and let the
;          BIOS go on, as the disk system's own boot lets the machine start BASIC instead
;   HL     DISKVE (F323h), where a boot program may put the address of a word that holds its
;          own disk error handler's address
;   SP     the BIOS's stack; interrupts enabled; page 0 BIOS, page 1 this ROM, pages 2, 3 RAM
;
; When the boot program returns from the second call, or gives up, INIT returns and the BIOS
; goes on; with no disk in drive A, or a disk that does not boot, INIT returns at once.

; --- BIOS ---
ENASLT:         equ     0024h           ; A slot ID, H page address: select that slot there
INITXT:         equ     006Ch           ; text mode 0, cleared
CHSNS:          equ     009Ch           ; Z set when no key is waiting
CHGET:          equ     009Fh           ; A = next key, waiting for one
CHPUT:          equ     00A2h           ; print A
PSL_PORT:       equ     0A8h            ; primary slot register
SSL_REGISTER:   equ     0FFFFh          ; secondary slot register; reads back complemented

; --- System work area ---
DISKVE:         equ     0F323h
RAMAD0:         equ     0F341h
NMBDRV:         equ     0F347h
MASTERS:        equ     0F348h
DPBLIST:        equ     0F355h
BDOS:           equ     0F37Dh
DRVTBL:         equ     0FB21h
HIMEM:          equ     0FC4Ah
EXPTBL:         equ     0FCC1h          ; bit 7 set: that primary slot is expanded
H_PHYD:         equ     0FFA7h
HOOK_SIZE:      equ     5

; --- This ROM ---
THIS_SLOT:      equ     87h             ; slot 3-1: expanded (bit 7), sub-slot 1, primary 3
DRIVES:         equ     2
DRIVE_SLOTS:    equ     8               ; entries of DPBLIST
INTERFACES:     equ     4               ; entries of DRVTBL
NOT_READY:      equ     2               ; driver error code
MEDIA_720K:     equ     0F9h
ABORT:          equ     2               ; disk error handler's answer: give up the call

BOOT_SECTOR:    equ     0C000h
BOOT_ENTRY:     equ     0C01Eh
PC_SIGNATURE:   equ     0AA55h          ; last two bytes of a PC boot sector, read as a word

; Drive parameter block: DPB_DRIVE, then the 18 bytes GETDPB fills (media descriptor, sector
; size, directory and cluster masks and shifts, first FAT sector, FATs, root entries, first data
; sector, clusters, sectors per FAT, first directory sector), then the FAT buffer's address.
DPB_DRIVE:      equ     0
DPB_MEDIA:      equ     1
DPB_FIELDS:     equ     18
DPB_FAT_BUFFER: equ     19
DPB_SIZE:       equ     21

; This ROM's RAM.
WORK:           equ     0F1C9h          ; bottom of the disk work area
DPB_A:          equ     WORK
DPB_B:          equ     DPB_A + DPB_SIZE
RAM_CODE:       equ     DPB_B + DPB_SIZE

DEFAULT_DTA:    equ     0080h

; Function numbers of the BDOS subset.
F_CONIN:        equ     01h             ; A = key, echoed
F_CONOUT:       equ     02h             ; print E
F_DIRIN:        equ     07h             ; A = key, no echo
F_INNOE:        equ     08h             ; A = key, no echo
F_STROUT:       equ     09h             ; print from DE up to '$'
F_CONST:        equ     0Bh             ; A = FFh when a key is waiting, else 0
F_CURDRV:       equ     19h             ; A = current drive: 0
F_SETDTA:       equ     1Ah             ; transfer address = DE
F_RDABS:        equ     2Fh             ; read H sectors from sector DE of drive L
F_WRABS:        equ     30h             ; write them

                org     4000h
                db      "AB"
                dw      init
                dw      0               ; no BASIC statements
                dw      0               ; no devices
                dw      0               ; no BASIC program
                ds      6, 0

; The driver's jump table.
                ds      4010h - $, 0
DSKIO:          jp      not_ready       ; A drive, B sectors, C media, DE sector, HL address
DSKCHG:         jp      not_ready       ; A drive, HL parameter block
GETDPB:         jp      not_ready       ; A drive, HL parameter block
CHOICE:         jp      format_choice   ; HL = the format menu text
DSKFMT:         jp      not_ready       ; A choice, D drive
DRVOFF:         ret                     ; motors off
                nop
                nop

not_ready:      ld      a, NOT_READY
                scf
                ret

format_choice:  ld      hl, choice_text
                ret

choice_text:    db      "1 - 720 KB, double sided", 13, 10
                db      "2 - 360 KB, single sided", 13, 10, 0

; --- Start-up ---

init:           in      a, (PSL_PORT)
                ld      (saved_primary), a
                call    ram_slot
                ld      hl, RAMAD0
                ld      b, 4
init_ramad:     ld      (hl), a
                inc     hl
                djnz    init_ramad

                ld      a, DRIVES
                ld      (NMBDRV), a
                ld      a, THIS_SLOT
                ld      (MASTERS), a
                ld      hl, DRVTBL
                ld      (hl), DRIVES
                inc     hl
                ld      (hl), THIS_SLOT
                inc     hl
                ld      b, 2 * INTERFACES - 2
                call    zero
                ld      hl, DPB_A
                ld      (DPBLIST), hl
                ld      hl, DPB_B
                ld      (DPBLIST + 2), hl
                ld      hl, DPBLIST + 2 * DRIVES
                ld      b, 2 * (DRIVE_SLOTS - DRIVES)
                call    zero

                ld      hl, ram_code
                ld      de, RAM_CODE
                ld      bc, RAM_CODE_SIZE
                ldir
                ld      a, 0C3h         ; JP
                ld      (BDOS), a
                ld      hl, bdos_stub
                ld      (BDOS + 1), hl
                ld      hl, error_vector
                ld      (DISKVE), hl
                ld      hl, DEFAULT_DTA
                ld      (dta), hl
                ld      hl, phyd_hook
                ld      de, H_PHYD
                ld      bc, HOOK_SIZE
                ldir
                ld      hl, WORK
                ld      (HIMEM), hl

                xor     a
                ld      hl, DPB_A
                call    make_dpb
                ld      a, 1
                ld      hl, DPB_B
                call    make_dpb
                ; the boot follows

; Reads drive A's boot sector and starts it when it is executable.
boot:           ld      c, MEDIA_720K   ; every medium has a sector 0, whatever its descriptor
                xor     a               ; drive A; carry clear: read
                ld      b, 1
                ld      de, 0
                ld      hl, BOOT_SECTOR
                call    DSKIO
                ret     c               ; no disk, or no readable sector 0
                ld      a, (BOOT_SECTOR)
                cp      0EBh
                jr      z, boot_jump
                cp      0E9h
                ret     nz
boot_jump:      ld      hl, (BOOT_SECTOR + 510)
                ld      de, PC_SIGNATURE
                or      a
                sbc     hl, de
                ret     z
                ld      a, (BOOT_ENTRY)
                or      a
                ret     z
                call    INITXT
                ld      (boot_sp), sp
                ei
                or      a
                call    start_boot
                scf
                call    start_boot
boot_done:      ret                     ; the give-up routine comes here too, with boot's stack

; Enters the boot program with the registers described at the top; keeps the carry flag.
start_boot:     ld      a, (DPB_A + DPB_MEDIA)
                ld      c, a
                ld      a, 0
                ld      de, give_up
                ld      hl, DISKVE
                jp      BOOT_ENTRY

; A = slot ID of page 3's RAM, where the stack is. The RAM mapper shows the same slot in every
; page, so this is the RAM of all four pages.
ram_slot:       in      a, (PSL_PORT)
                rlca
                rlca
                and     3
                ld      c, a
                ld      b, 0
                ld      hl, EXPTBL
                add     hl, bc
                ld      a, (hl)
                and     80h
                or      c
                ret     p               ; not expanded: the primary slot alone
                ld      c, a
                ld      a, (SSL_REGISTER)
                cpl
                and     0C0h            ; page 3's sub-slot ...
                rrca
                rrca
                rrca
                rrca                    ; ... to bits 3-2
                or      c
                ret

; B bytes of zeros from HL.
zero:           ld      (hl), 0
                inc     hl
                djnz    zero
                ret

; A drive, HL its parameter block: filled for the disk in the drive, or as for a 720 KB disk when
; the drive holds none (or none with a usable boot sector). There is no FAT buffer.
make_dpb:       ld      (hl), a
                push    hl
                call    GETDPB
                pop     hl
                jr      nc, make_dpb_fat
                push    hl
                inc     hl
                ex      de, hl
                ld      hl, dpb_720k
                ld      bc, DPB_FIELDS
                ldir
                pop     hl
make_dpb_fat:   ld      bc, DPB_FAT_BUFFER
                add     hl, bc
                ld      (hl), 0
                inc     hl
                ld      (hl), 0
                ret

; What GETDPB gives for a 720 KB disk (media F9h).
dpb_720k:       db      MEDIA_720K      ; media descriptor
                dw      512             ; sector size
                db      15, 4           ; directory mask and shift
                db      1, 2            ; cluster mask and shift
                dw      1               ; first FAT sector
                db      2               ; FATs
                db      112             ; root entries
                dw      14              ; first data sector
                dw      713             ; clusters
                db      3               ; sectors per FAT
                dw      7               ; first directory sector

phyd_hook:      rst     30h
                db      THIS_SLOT
                dw      DSKIO
                ret

; --- The function entry (BDOS, F37Dh) ---
;
; In: C the function, DE and HL its arguments, as for the disk system's function calls. This is
; the subset a boot program uses before an operating system is loaded: console input and output,
; the transfer address and absolute sector reads and writes. There is no file system: opening or
; searching a file fails with A = FFh, as does every other function.
bdos:           ld      a, c
                cp      F_CONIN
                jr      z, con_in_echo
                cp      F_CONOUT
                jr      z, con_out
                cp      F_DIRIN
                jp      z, CHGET
                cp      F_INNOE
                jp      z, CHGET
                cp      F_STROUT
                jr      z, str_out
                cp      F_CONST
                jr      z, con_status
                cp      F_CURDRV
                jr      z, current_drive
                cp      F_SETDTA
                jr      z, set_dta
                cp      F_RDABS
                jr      z, abs_read
                cp      F_WRABS
                jr      z, abs_write
                ld      a, 0FFh
                ret

con_in_echo:    call    CHGET
                jp      CHPUT           ; CHPUT keeps A

con_out:        ld      a, e
                jp      CHPUT

str_out:        ld      a, (de)
                cp      '$'
                ret     z
                call    CHPUT
                inc     de
                jr      str_out

con_status:     call    CHSNS
                ld      a, 0
                ret     z
                dec     a
                ret

current_drive:  xor     a
                ret

set_dta:        ld      (dta), de
                ret

; DE first sector, H sectors, L drive, to or from the transfer address. Out: A = 0, or carry set
; and A = the driver's error code.
abs_read:       xor     a
                jr      abs_io
abs_write:      ld      a, 1
abs_io:         ld      b, h            ; sectors
                ld      h, a            ; direction, 1: write
                ld      a, l
                cp      DRIVES
                jr      nc, abs_no_drive
                push    hl
                push    de
                push    bc
                ld      hl, DPB_A
                or      a
                jr      z, abs_dpb
                ld      hl, DPB_B
abs_dpb:        push    hl
                call    DSKCHG          ; the parameter block of the disk now in the drive
                pop     hl
                inc     hl
                ld      a, (hl)         ; its media descriptor
                pop     bc
                ld      c, a
                pop     de
                pop     hl
                ld      a, h
                rrca                    ; carry: write
                ld      a, l
                ld      hl, (dta)
                call    DSKIO
                ret     c
                xor     a
                ret
abs_no_drive:   ld      a, NOT_READY
                scf
                ret

; --- Code that runs in RAM, copied to RAM_CODE at start-up ---

ram_code:
                org     RAM_CODE
bdos_stub:      rst     30h             ; inter-slot call: page 1 may show anything
                db      THIS_SLOT
                dw      bdos
                ret

; Ends a boot: the stack of boot, the caller's primary slots and this ROM in page 1.
give_up:        di
                ld      sp, (boot_sp)
                ld      a, (saved_primary)
                out     (PSL_PORT), a
                ld      a, THIS_SLOT
                ld      h, 40h
                call    ENASLT
                jp      boot_done

error_vector:   dw      error_handler
error_handler:  ld      c, ABORT
                ret
ram_code_end:
                org     ram_code + ram_code_end - RAM_CODE

RAM_CODE_SIZE:  equ     ram_code_end - RAM_CODE
dta:            equ     ram_code_end    ; transfer address of the absolute sector functions
boot_sp:        equ     dta + 2         ; stack of boot while the boot program runs
saved_primary:  equ     boot_sp + 2     ; primary slot register when INIT was called
WORK_END:       equ     saved_primary + 1

                ds      8000h - $, 0FFh

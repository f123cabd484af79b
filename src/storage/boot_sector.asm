; Boot program of the sector 0 written by the disk format routine.
;
; The disk ROM loads sector 0 to 0C000h and calls 0C01Eh twice: once while it initialises, with
; carry clear, and once to start the disk operating system, with carry set. On the second call
; this program opens "MSXDOS  SYS", reads it to 0100h and jumps there. When the file cannot be
; opened it prints the boot error text and tries again after a key press.
;
; Assemble with Debian's z80asm; src/storage/make_boot_sector.sh turns the output into
; src/storage/boot_sector.inc, the bytes the emulator places from byte 30 of the sector on.

BDOS:           equ     0F37Dh          ; disk BASIC entry of the MSX-DOS function calls
F_CONIN_DIRECT: equ     07h             ; wait for a key, no echo, no CTRL-C handling
F_PRINT_STRING: equ     09h             ; print the text at DE up to '$'
F_OPEN:         equ     0Fh             ; open the file of the FCB at DE; A = 0FFh: not found
F_SET_DTA:      equ     1Ah             ; transfers go to DE
F_RANDOM_READ:  equ     27h             ; read HL records of the FCB at DE

FCB_RECORD_SIZE: equ    14              ; offset of the 16-bit record size in an FCB
FCB_SIZE:       equ     37

TPA:            equ     0100h           ; where MSXDOS.SYS is loaded and started
LOAD_LIMIT:     equ     3F00h           ; at most this many bytes, up to 4000h
BOOT_STACK:     equ     0F51Fh          ; below the system work area

                org     0C01Eh

boot:           ret     nc              ; disk ROM initialisation: nothing to do yet
                ld      sp, BOOT_STACK  ; the caller's stack is given up: no return from here

retry:          ld      de, fcb
                ld      c, F_OPEN
                call    BDOS
                inc     a
                jr      z, failed       ; 0FFh: no MSXDOS.SYS on this disk

                ld      de, TPA
                ld      c, F_SET_DTA
                call    BDOS
                ld      hl, 1           ; one-byte records: HL counts bytes
                ld      (fcb + FCB_RECORD_SIZE), hl
                ld      hl, LOAD_LIMIT
                ld      de, fcb
                ld      c, F_RANDOM_READ
                call    BDOS            ; A = 1 at the end of the file: the usual case
                jp      TPA

failed:         ld      de, message
                ld      c, F_PRINT_STRING
                call    BDOS
                ld      c, F_CONIN_DIRECT
                call    BDOS
                jr      retry

message:        db      "Boot error",13,10,"Press any key for retry",13,10,"$"

fcb:            db      0               ; the default drive
                db      "MSXDOS  SYS"
                ds      FCB_SIZE - 12, 0

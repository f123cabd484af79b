#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

Seeds are small files in the formats the targets read, each behind the target's own set-up
bytes (see the comment at the top of fuzz/<target>.cpp). Files named regress_* are inputs that
once found a fault; they are kept as they are. The save-state seeds are cut from
states saved by msx-headless on C-BIOS: pass its path (default build/msx-headless).

usage: make_corpus.py [MSX_HEADLESS]
"""
import gzip
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")
DATA = os.path.join(SOURCE, "tests", "data")
CBIOS = "/usr/share/cbios"


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


# --- cartridge: flags, blocks - 1, write count, writes (address, value), image ---

def cart_writes(pairs):
    out = bytearray()
    for address, value in pairs:
        out += le16(address) + bytes([value])
    return out


def cartridge_seed(flags, blocks, writes, image):
    return bytes([flags, blocks - 1, len(writes)]) + cart_writes(writes) + image


def ld_a_writes(addresses):
    # LD (nn),A for each address, the pattern the mapper guess counts.
    out = bytearray()
    for a in addresses:
        out += b"\x32" + le16(a)
    return out


def cartridges():
    with open(os.path.join(DATA, "roms", "msxgl-target-plain16k.rom"), "rb") as f:
        put("cartridge", "plain16k_as_is", bytes([0x70, 0, 0]) + f.read())
    header = b"AB\x10\x40" + bytes(12)
    put("cartridge", "konami_scc_guess", cartridge_seed(
        0x64, 16, [(0x5000, 3), (0x7000, 9), (0x9000, 1), (0x9800, 0x55), (0xB000, 31)],
        header + ld_a_writes([0x5000, 0x7000, 0x9000, 0xB000]) + bytes(64)))
    put("cartridge", "ascii8_file_slot_b", cartridge_seed(
        0x67, 8, [(0x6000, 2), (0x6800, 5), (0x7000, 7), (0x7800, 12)],
        header + ld_a_writes([0x6000, 0x6800, 0x7000, 0x7800]) + bytes(32)))
    put("cartridge", "ascii16_guess", cartridge_seed(
        0x64, 32, [(0x6000, 3), (0x77FF, 1), (0x7000, 200)],
        header + ld_a_writes([0x6000, 0x7000, 0x77FF, 0x77FF]) + bytes(32)))
    put("cartridge", "konami4", cartridge_seed(
        0x34, 16, [(0x6000, 1), (0x8000, 2), (0xA000, 3), (0x4000, 9)],
        header + ld_a_writes([0x6000, 0x8000, 0xA000]) + bytes(32)))
    put("cartridge", "generic16_256_blocks", cartridge_seed(
        0x14, 256, [(0x4000, 0xFF), (0x8000, 0x80)], header + bytes(64)))
    # A 12 KB period puts the header at 0x4000 but not at 0: a 48 KB linear image.
    linear = bytearray(0x3000)
    linear[0x1000:0x1002] = b"AB"
    put("cartridge", "linear48k", cartridge_seed(0x04, 6, [(0x4000, 1)], linear))
    # A 10 KB period puts it only in the last 16 KB of 128 KB: the image starts at its end.
    at_end = bytearray(0x2800)
    at_end[0x800:0x802] = b"AB"
    put("cartridge", "header_at_end", cartridge_seed(0x04, 16, [(0x6000, 4)], at_end))


# --- save states: set-up byte, then the state (cut: the target repeats it) ---

def savestates(headless):
    with tempfile.TemporaryDirectory() as run:
        pairs = [("cbios_main_msx1.rom", "msx.rom"), ("cbios_main_msx2.rom", "msx2.rom"),
                 ("cbios_main_msx2+.rom", "msx2p.rom"), ("cbios_sub.rom", "msx2ext.rom"),
                 ("cbios_sub.rom", "msx2pext.rom")]
        for src, dst in pairs:
            shutil.copy(os.path.join(CBIOS, src), os.path.join(run, dst))
        states = {}
        for model in (0, 1, 2):
            path = os.path.join(run, "m%d.sta" % model)
            subprocess.run([headless, "--dir", run, "--model", str(model), "--ram-pages",
                            "4" if model == 0 else "8", "--frames", "120", "--save-state", path],
                           check=True, stdout=subprocess.DEVNULL)
            with open(path, "rb") as f:
                states[model] = f.read()
    core = 1790  # header, CPU, PPI, VDP, palette, sound ports, reserved and core blocks
    put("savestate", "msx1", bytes([0]) + states[0][:core])
    put("savestate", "msx2", bytes([1]) + states[1][:core])
    put("savestate", "msx2plus_cartridge", bytes([6]) + states[2][:core])
    put("savestate", "raw_cut_in_ram", bytes([8]) + states[0][:core + 256])


# --- disk: flags, size / 8 KB, call count, calls (routine F A C B E D L H), image ---

DSKIO, GETDPB, DSKCHG, DSKFMT = 0, 1, 2, 3


def disk_call(routine, a=0, f=0, b=0, c=0, de=0, hl=0):
    return bytes([routine, f, a, c, b, de & 0xFF, de >> 8, hl & 0xFF, hl >> 8])


def boot_sector(media=0xF9, total=1440, spf=3, cluster=2, root=112):
    s = bytearray(512)
    s[0:3] = b"\xEB\xFE\x90"
    s[3:11] = b"SEEDDISK"
    s[11:13] = le16(512)
    s[13] = cluster
    s[14:16] = le16(1)
    s[16] = 2
    s[17:19] = le16(root)
    s[19:21] = le16(total)
    s[21] = media
    s[22:24] = le16(spf)
    s[24:26] = le16(9)
    s[26:28] = le16(2)
    return s


def disks():
    calls = [disk_call(GETDPB, hl=0xC000), disk_call(DSKCHG, hl=0xC100),
             disk_call(DSKIO, b=4, c=0xF9, de=0, hl=0xC000),
             disk_call(DSKIO, f=1, b=2, c=0xF9, de=10, hl=0x8000),
             disk_call(DSKIO, b=3, c=0xF9, de=1437, hl=0xFE00)]
    image = boot_sector() + bytes([0xF9, 0xFF, 0xFF]) + bytes(509)
    put("disk", "720k_repeated", bytes([0x08, 90, len(calls)]) + b"".join(calls) + image)
    small = boot_sector(0xF8, 720, 2, 2, 112) + bytes(512 * 3)
    calls = [disk_call(DSKIO, b=4, c=0xF8, de=0, hl=0x4000), disk_call(GETDPB, a=1, hl=0xD000),
             disk_call(DSKIO, f=1, b=1, c=0xF8, de=2, hl=0x4000)]
    put("disk", "dsz_gzip_drive_b", bytes([0x05, 0, len(calls)]) + b"".join(calls)
        + gzip.compress(bytes(small), mtime=0))
    calls = [disk_call(DSKFMT, a=2, de=0), disk_call(DSKIO, f=1, b=1, c=0xF8, de=0, hl=0xC000),
             disk_call(DSKFMT, a=1, de=0), disk_call(GETDPB, hl=0xF000)]
    put("disk", "format_read_only", bytes([0x02, 0, len(calls)]) + b"".join(calls) + small)
    calls = [disk_call(DSKFMT, a=1, de=0), disk_call(DSKCHG, hl=0xE000),
             disk_call(DSKIO, b=9, c=0xF9, de=1430, hl=0x0000)]
    put("disk", "format_720k", bytes([0x00, 0, len(calls)]) + b"".join(calls) + bytes(1024))


# --- tape: call count, calls, image ---

TAPE_HEADER = bytes([0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74])
TAPION, TAPIN, TAPIOF, TAPOON, TAPOUT, TAPOOF, STMOTR = range(7)
READ_BLOCK = 0x80


def tapes():
    basic = TAPE_HEADER + bytes([0xD3] * 10) + b"SEED  " + TAPE_HEADER + b"\x0a\x80\x00\x00\x00"
    calls = [STMOTR, TAPION | READ_BLOCK, TAPIOF, TAPION | READ_BLOCK, TAPIOF]
    put("tape", "basic_program", bytes([len(calls)] + calls) + basic)
    binary = TAPE_HEADER + bytes([0xD0] * 10) + b"BIN   " + bytes(2) + TAPE_HEADER + \
        le16(0xC000) + le16(0xC003) + le16(0xC000) + b"\xC9\x00\x00"
    calls = [TAPION, TAPIN, TAPIN, TAPIN, TAPION | READ_BLOCK, TAPOON, TAPOUT | 0x40, TAPOUT,
             TAPOOF, TAPION, TAPIN]
    put("tape", "binary_then_write", bytes([len(calls)] + calls) + binary)
    calls = [TAPOON, TAPOUT | 0x08, TAPOUT | 0x10, TAPOOF, TAPION | READ_BLOCK, TAPIN]
    put("tape", "empty_written", bytes([len(calls)] + calls))
    put("tape", "misaligned_header", bytes([3, TAPION, TAPIN, TAPION]) + b"xyz" + TAPE_HEADER + b"\x01\x02")


# --- machine: set-up, write count, writes (k, x, y), code ---

def port(p, v):
    return bytes([0, p, v])


def memory(address, v):
    return bytes([((address >> 8) + 1) | 1, address & 0xFF, v])


def vdp_register(r, v):
    return port(0x99, v) + port(0x99, 0x80 | r)


def machine_seed(setup, writes, code):
    return bytes([setup, len(writes) // 3]) + bytes(writes) + bytes(code)


# Z80 programs (hand-assembled, at 0x0000 of the main ROM and repeated through RAM).
VDP_SCREEN2_LOOP = bytes([
    0xF3,                    # DI
    0x31, 0x00, 0xF0,        # LD SP,0F000h
    0x3E, 0x02, 0xD3, 0x99, 0x3E, 0x80, 0xD3, 0x99,  # R#0 = 2 (GRAPHIC2)
    0x3E, 0xE2, 0xD3, 0x99, 0x3E, 0x81, 0xD3, 0x99,  # R#1 = E2h (screen on, IE0, 16x16)
    0x3E, 0x00, 0xD3, 0x99, 0x3E, 0x40, 0xD3, 0x99,  # VRAM write address 0
    0x06, 0x00,              # LD B,0
    0x78, 0xD3, 0x98,        # loop: LD A,B / OUT (98h),A
    0x10, 0xFB,              # DJNZ loop
    0x3E, 0x07, 0xD3, 0xA0, 0x3E, 0x38, 0xD3, 0xA1,  # PSG R#7 = 38h
    0x3E, 0x08, 0xD3, 0xA0, 0x3E, 0x0F, 0xD3, 0xA1,  # PSG R#8 = 0Fh
    0xED, 0x56,              # IM 1
    0xFB,                    # EI
    0x76,                    # HALT
    0x18, 0xFD,              # JR HALT
])

# MSX2: SCREEN 8 by R#0/R#1, an HMMV fill through the command registers, a palette write.
VDP_COMMAND = bytes([
    0xF3, 0x31, 0x00, 0xF0,
    0x3E, 0x0E, 0xD3, 0x99, 0x3E, 0x80, 0xD3, 0x99,  # R#0 = 0Eh (GRAPHIC7)
    0x3E, 0x40, 0xD3, 0x99, 0x3E, 0x81, 0xD3, 0x99,  # R#1 = 40h
    0x3E, 0x24, 0xD3, 0x99, 0x3E, 0x91, 0xD3, 0x99,  # R#17 = 36, auto-increment
    0x21, 0x60, 0x00,        # LD HL,table
    0x01, 0x9B, 0x0B,        # LD BC,0B9Bh (11 bytes to port 9Bh)
    0xED, 0xB3,              # OTIR
    0x3E, 0x00, 0xD3, 0x99, 0x3E, 0x90, 0xD3, 0x99,  # R#16 = 0 (palette 0)
    0x3E, 0x77, 0xD3, 0x9A, 0x3E, 0x07, 0xD3, 0x9A,  # palette 0 = white
    0xDB, 0x99,              # IN A,(99h)
    0x18, 0xFC,              # JR IN
])
VDP_COMMAND += bytes(0x60 - len(VDP_COMMAND))
VDP_COMMAND += bytes([0x10, 0x00, 0x20, 0x00, 0x40, 0x00, 0x30, 0x00, 0xE3, 0x00, 0xC0])  # HMMV

# FM and MSX-AUDIO: OPLL instrument and key-on, Y8950 tone and ADPCM start, SCC via slot 1.
SOUND = bytes([
    0xF3, 0x31, 0x00, 0xF0,
    0x3E, 0x30, 0xD3, 0x7C, 0x3E, 0x10, 0xD3, 0x7D,  # OPLL R#30h: instrument 1
    0x3E, 0x10, 0xD3, 0x7C, 0x3E, 0xAB, 0xD3, 0x7D,  # R#10h: F-number
    0x3E, 0x20, 0xD3, 0x7C, 0x3E, 0x1C, 0xD3, 0x7D,  # R#20h: key on
    0x3E, 0x20, 0xD3, 0xC0, 0x3E, 0x01, 0xD3, 0xC1,  # Y8950 R#20h
    0x3E, 0xA0, 0xD3, 0xC0, 0x3E, 0x44, 0xD3, 0xC1,  # R#A0h
    0x3E, 0xB0, 0xD3, 0xC0, 0x3E, 0x32, 0xD3, 0xC1,  # R#B0h: key on
    0x3E, 0x07, 0xD3, 0xC0, 0x3E, 0xA0, 0xD3, 0xC1,  # R#07h: ADPCM start
    0x3E, 0xD4, 0xD3, 0xA8,  # OUT (A8h): page 2 in slot 1
    0x21, 0x00, 0x98,        # LD HL,9800h
    0x77, 0x23, 0x7C, 0xFE, 0x99, 0x20, 0xF9,  # fill the SCC wave and registers
    0x3E, 0xFF, 0x32, 0x8F, 0x98,              # channel enable
    0x18, 0xFE,              # JR $
])

MACHINE_SEEDS = [
    ("msx1_screen2_psg", 0x00 | (1 << 3), b"", VDP_SCREEN2_LOOP),
    ("msx2_vdp_command", 0x01 | (2 << 3), b"", VDP_COMMAND),
    ("msx2plus_sound", 0x02 | 0x04, b"", SOUND),
    ("msx2_port_writes", 0x01 | (1 << 3),
     vdp_register(0, 0x06) + vdp_register(1, 0x40) + vdp_register(25, 0x18) + vdp_register(8, 0x20)
     + vdp_register(36, 0) + vdp_register(38, 0) + vdp_register(40, 0x80) + vdp_register(42, 0x40)
     + vdp_register(44, 0x5A) + vdp_register(46, 0xC0)
     + port(0xA0, 0) + port(0xA1, 0x55) + port(0xA0, 8) + port(0xA1, 0x10) + port(0xA0, 13)
     + port(0xA1, 0x0E) + port(0x7C, 0x0E) + port(0x7D, 0x20) + port(0xA8, 0x50)
     + memory(0x9880, 0x33) + memory(0x988F, 0x1F), bytes([0x76])),
]


def machines():
    for name, setup, writes, code in MACHINE_SEEDS:
        put("machine", name, machine_seed(setup, writes, code))


# --- front-end text files ---

SLOTS = ["UP", "RIGHT", "DOWN", "LEFT", "X", "A", "B", "Y", "SELECT", "START", "LTRIGGER",
         "RTRIGGER", "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT"]
DEFAULT_LAYERS = [
    [87, 88, 89, 86, 79, 127, 85, 13, -1, -1, -2, -3, 127, 123, 126, 124, 125],
    [87, 88, 89, 86, 132, 131, 133, 129, -1, -1, -2, -3, 127, 10, 2, 1, 3],
    [123, 136, 124, 137, 79, 128, 135, 84, -1, -1, -2, -3, 127, 87, 88, 89, 86],
]


def text_files():
    lines = []
    for prefix, layer in zip(["", "L_", "R_"], DEFAULT_LAYERS):
        lines += ["%s%s=%d" % (prefix, s, v) for s, v in zip(SLOTS, layer)]
    put("key_mapping", "defaults", ("\n".join(lines) + "\n").encode())
    put("key_mapping", "commands_and_odd_lines",
        b"# comment\r\nl_a=134\r\nR_B=138\nX=-2\nY=-3\nA=130\nb=9999\nUP\n=5\nJOY_FIRE=-1")

    put("settings", "defaults", bytes([0]) + b"psp_cpu_clock=336\npsp_reverse_analog=0\n"
        b"psp_skip_max_frame=0\npsp_sound_volume=1\nmsx_snd_enable=1\nmsx_use_2413=0\n"
        b"msx_use_8950=0\nmsx_render_mode=2\nmsx_vsync=0\nmsx_speed_limiter=50\n"
        b"msx_auto_fire_period=10\nmsx_view_fps=0\nmsx_ntsc=0\nmsx_version=1\nmsx_ram_pages=16\n")
    put("settings", "msx1_game_restart", bytes([1]) + b"msx_version=0\nmsx_ram_pages=4\n"
        b"msx_ntsc=1\nmsx_use_2413=1\nmsx_view_fps=1\nmsx_render_mode=0\n")
    put("settings", "odd_values", bytes([0]) + b"# odd\r\nPSP_SOUND_VOLUME=10\nmsx_render_mode=-7\n"
        b"msx_speed_limiter=2000\npsp_skip_max_frame=99\nmsx_ram_pages=3\nmsx_version=9\n"
        b"psp_cpu_clock=9999999999\n")

    put("joystick", "swap_and_period", b"psp_reverse_analog=1\nmsx_auto_fire_period=5\n")
    put("joystick", "out_of_range", b"# comment\r\nMSX_AUTO_FIRE_PERIOD=-40\npsp_reverse_analog=7")

    put("cheats", "two_cheats", b"1,e000,63,infinite lives\n2,1a2b,0,level select\n")
    put("cheats", "odd_lines", b"# comment\r\n1,ffffffff,1ff,wraps\n3,0,0,bad status\n"
        b"1,,,\n2,10,20," + b"x" * 80 + b"\n1,5,6\n" + b"1,7,8,no newline")

    put("cheat_list", "pick_second", bytes([3, 3, 2, 2, 5]) +
        b"[Game]\r\ne000-63 infinite lives\r\n1a2b-0 level select\r\n\r\n")
    put("cheat_list", "page_moves", bytes([0, 6, 1, 1, 3, 0, 2, 6]) +
        b"".join(b"%x-%x cheat %d\n" % (0x100 * i, i, i) for i in range(40)) + b"ffffffff-1ff\n")

    text = (b"A first line of text that is long enough to be wrapped by the editor at sixty-six "
            b"columns.\r\n\tTabbed\tline\twith\ttabs\r\nOld Mac line\rLF line\n\n"
            b"\xc3\xa9t\xc3\xa9 latin-1 \xe9t\xe9\n" + b"x" * 2100 + b"\nlast line")
    put("text_editor", "mixed_line_ends", bytes([0]) + text)
    put("text_editor", "no_wrap_expand_lf", bytes([7]) + text)
    put("text_editor", "empty_file", bytes([0]))


# --- zip archives ---

def zips():
    with open(os.path.join(DATA, "roms", "msxlib-pt3music.rom"), "rb") as f:
        rom = f.read()
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", b"not the game\n")
        z.writestr("music.rom", rom)
    put("zip", "deflated_rom", buf.getvalue())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        z.writestr("games/", b"")
        z.writestr("games/GAME.MX1", b"AB" + bytes(8190))
    put("zip", "stored_mx1_in_folder", buf.getvalue())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        z.writestr("roms/", b"")
    put("zip", "only_a_folder", buf.getvalue())


# --- PNG images ---

def pngs():
    with open(os.path.join(DATA, "reference", "cbios_msx1.png"), "rb") as f:
        put("png", "screen_320x240", f.read())

    def save(name, image, **options):
        buf = io.BytesIO()
        image.save(buf, "PNG", **options)
        put("png", name, buf.getvalue())

    rgb = Image.new("RGB", (160, 120))
    for y in range(120):
        for x in range(160):
            rgb.putpixel((x, y), (x * 255 // 159, y * 255 // 119, (x ^ y) & 255))
    save("thumbnail_rgb", rgb, optimize=True)
    save("palette16", rgb.resize((40, 30)).convert("P", palette=Image.ADAPTIVE, colors=16))
    save("grey_alpha", rgb.resize((17, 9)).convert("LA"))
    save("rgba", rgb.resize((33, 20)).convert("RGBA"))
    save("grey16", rgb.resize((8, 8)).convert("L").convert("I").point(lambda v: v * 257).convert("I;16"))
    save("too_wide", Image.new("L", (161, 1)))


def main():
    headless = sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build", "msx-headless")
    cartridges()
    savestates(headless)
    disks()
    tapes()
    machines()
    text_files()
    zips()
    pngs()


if __name__ == "__main__":
    main()

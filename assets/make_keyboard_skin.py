#!/usr/bin/python3
"""Draws the on-screen keyboard skins into OUTPUT_DIR/graphics/<skin>/ for each OUTPUT_DIR
given (default: the current folder). Each skin has twelve images, for the letters and the numbers set, each plain and
shifted:

  keys.png   keys_c.png   nums.png   nums_c.png      150 x 150  the whole keyboard
  keys_t.png keys_c_t.png nums_t.png nums_c_t.png    150 x 150  the same, dimmed
  keys_s.png keys_s_c.png nums_s.png nums_s_c.png    192 x 192  nine 64 x 64 highlight tiles

The keyboard is a 3 x 3 grid of cells 43 pixels apart; cell (col, row) covers the 64 x 64
square at (43 col, 43 row), and its highlight tile sits at (64 col, 64 row) of the highlight
image. Each cell shows the characters of the four face buttons where the buttons sit: X at the
top, Y on the left, B at the bottom and A on the right. Outside the cells the images are
transparent, so the emulated picture shows between them."""

import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_art import BitmapFont  # noqa: E402

SIZE = 150
STEP = 43
TILE = 64
HALF = 21          # a cell is 42 x 42 around its centre
GLOW = 2           # the highlighted cell is this much larger on each side
OFFSET = 12        # distance of the side characters from the cell centre

# Characters of the layout, per cell in row-major order: X, Y, B, A. A control character
# types the key named in LABELS; None types nothing.
LETTERS = [",abc", ".def", "!ghi", "-jkl", "\tm n", "?opq", "(rst", ":uvw", ")xyz"]
LETTERS_SHIFTED = ["^ABC", "@DEF", "*GHI", "_JKL", "\tM N", '"OPQ', "=RST", ";UVW", "/XYZ"]
NUMBERS = [
    ["\x03", "\x0d", "\x16", "1"], ["\x0b", "\x0e", "\x1a", "2"], ["\x04", "\x0f", "\x16", "3"],
    ["\x18", "\x10", None, "4"], ["\t", "\x11", " ", "5"], ["\x17", "\x12", "\x1c", "6"],
    [None, "\x13", None, "7"], [None, "\x14", None, "8"], ["\x19", "\x15", "0", "9"],
]
SYMBOLS = [",(.)", "\"<'>", "-[_]", "!{?}", ["\x08", None, " ", None], "+\\=/", ":@;#",
           "~$`%", "*^|&"]
LAYOUTS = {("keys", 0): LETTERS, ("keys", 1): LETTERS_SHIFTED,
           ("nums", 0): NUMBERS, ("nums", 1): SYMBOLS}

LABELS = {"\x03": "CTRL", "\t": "DEL", "\x0b": "ESC", "\x16": "SHIFT", "\x17": "RET",
          "\x18": "TAB", "\x1a": "CAPS", "\x1c": "HOME", " ": "SPC"}
LABELS.update({chr(0x0d + i): "F%d" % (i + 1) for i in range(9)})
# 0x04, 0x08 and 0x19 press no key: their places stay empty.

# Where each face button's character goes, relative to the cell centre.
PLACES = [(0, -OFFSET - 1), (-OFFSET, 0), (0, OFFSET + 1), (OFFSET, 0)]

THEMES = {
    # Dark keys with bright letters: readable over any game picture.
    "default": {
        "fill": {"keys": (18, 24, 70), "nums": (14, 50, 52)},
        "edge": {0: (110, 120, 230), 1: (240, 150, 60)},
        "text": [(140, 190, 255), (140, 235, 140), (255, 225, 100), (255, 140, 160)],
        "glow_fill": {"keys": (50, 70, 170), "nums": (30, 120, 120)},
        "glow_edge": (255, 255, 255),
        "glow_text": (255, 255, 255),
        "alpha": 232,
    },
    # Cream keys with dark legends, in the colours of the computer's own keyboard.
    "classic": {
        "fill": {"keys": (226, 218, 196), "nums": (200, 206, 214)},
        "edge": {0: (90, 84, 70), 1: (180, 60, 40)},
        "text": [(20, 40, 130), (20, 100, 30), (120, 80, 0), (150, 20, 40)],
        "glow_fill": {"keys": (255, 250, 225), "nums": (240, 246, 255)},
        "glow_edge": (200, 40, 30),
        "glow_text": (0, 0, 0),
        "alpha": 240,
    },
}


def centre_of(col, row):
    return STEP * col + TILE // 2, STEP * row + TILE // 2


def paste_centred(picture, mask, centre, colour):
    x = centre[0] - mask.width // 2
    y = centre[1] - mask.height // 2
    picture.paste(colour + (255,), (x, y), mask)


def dim(colour, factor):
    return tuple(round(c * factor) for c in colour)


def draw_cell(picture, fonts, centre, chars, fill, edge, text, alpha, grow=0, width=1):
    """One cell: a rounded square and the four characters around its centre."""
    draw = ImageDraw.Draw(picture)
    cx, cy = centre
    half = HALF + grow
    draw.rounded_rectangle([cx - half, cy - half, cx + half - 1, cy + half - 1], radius=7,
                           fill=fill + (alpha,), outline=edge + (255,), width=width)
    for place, ch, colour in zip(PLACES, chars, text):
        if ch is None or (ch in "\x04\x08\x19"):
            continue
        label = LABELS.get(ch)
        if label:
            mask = fonts["small"].mask(label)
        else:
            mask = fonts["big"].mask(ch)
        paste_centred(picture, mask, (cx + place[0], cy + place[1]), colour)


def keyboard(fonts, theme, kind, shift, dimmed):
    picture = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    layout = LAYOUTS[(kind, shift)]
    fill = theme["fill"][kind]
    edge = theme["edge"][shift]
    text = theme["text"]
    alpha = theme["alpha"]
    if dimmed:
        fill, edge, text = dim(fill, 0.6), dim(edge, 0.55), [dim(c, 0.6) for c in text]
        alpha = round(alpha * 0.75)
    for index, chars in enumerate(layout):
        col, row = index % 3, index // 3
        draw_cell(picture, fonts, centre_of(col, row), list(chars), fill, edge, text, alpha)
    return picture


def highlights(fonts, theme, kind, shift):
    picture = Image.new("RGBA", (3 * TILE, 3 * TILE), (0, 0, 0, 0))
    layout = LAYOUTS[(kind, shift)]
    colour = [theme["glow_text"]] * 4
    for index, chars in enumerate(layout):
        col, row = index % 3, index // 3
        tile = Image.new("RGBA", (TILE, TILE), (0, 0, 0, 0))
        draw_cell(tile, fonts, (TILE // 2, TILE // 2), list(chars), theme["glow_fill"][kind],
                  theme["glow_edge"], colour, 255, grow=GLOW, width=2)
        picture.paste(tile, (TILE * col, TILE * row))
    return picture


def main():
    outputs = sys.argv[1:] or ["."]
    fonts = {"big": BitmapFont("7x13B"), "small": BitmapFont("5x7")}
    for name, theme in THEMES.items():
        for kind in ("keys", "nums"):
            for shift in (0, 1):
                c = "_c" if shift else ""
                images = {
                    "%s%s.png" % (kind, c): keyboard(fonts, theme, kind, shift, False),
                    "%s%s_t.png" % (kind, c): keyboard(fonts, theme, kind, shift, True),
                    "%s_s%s.png" % (kind, c): highlights(fonts, theme, kind, shift),
                }
                for out in outputs:
                    folder = os.path.join(out, "graphics", name)
                    os.makedirs(folder, exist_ok=True)
                    for file_name, image in images.items():
                        image.save(os.path.join(folder, file_name))


if __name__ == "__main__":
    main()

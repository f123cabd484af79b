#!/usr/bin/python3
"""Draws the program's own images into OUTPUT_DIR (default: the current folder):

  splash.png      400 x 240  start-up screen
  background.png  400 x 240  main menu: menu column on the left, slot list at the top, the
                             current slot's thumbnail framed at (230, 115)
  help.png        400 x 240  background of every other menu
  thumb.png       160 x 120  shown for a save slot without a picture

Text is drawn with the X11 misc-fixed bitmap fonts, scaled up by whole pixels."""

import gzip
import os
import sys

from PIL import Image, ImageDraw, PcfFontFile

FONT_DIR = "/usr/share/fonts/X11/misc"
W, H = 400, 240

# Colours in the spirit of the first MSX palette.
NAVY = (10, 12, 44)
NAVY_LIGHT = (22, 26, 78)
PANEL = (16, 20, 60)
PANEL_EDGE = (84, 85, 237)   # dark blue
LIGHT_BLUE = (125, 118, 252)
CYAN = (66, 235, 245)
MAGENTA = (201, 91, 186)
YELLOW = (212, 193, 84)
RED = (252, 85, 84)
GREEN = (33, 200, 66)
WHITE = (255, 255, 255)
GREY = (150, 150, 160)
STRIPES = [RED, YELLOW, GREEN, CYAN, LIGHT_BLUE, MAGENTA]


THIN_M = {"6x13B": "6x13", "7x13B": "7x13"}


class BitmapFont:
    """A PCF bitmap font that renders text as a scaled 1-bit mask."""

    def __init__(self, name):
        with gzip.open(os.path.join(FONT_DIR, name + "-ISO8859-1.pcf.gz")) as fp:
            self.font = PcfFontFile.PcfFontFile(fp)
        # At 6 and 7 pixels the bold "m" runs its three stems into one blob: the regular face's
        # glyph stands in for it.
        if name in THIN_M:
            with gzip.open(os.path.join(FONT_DIR, THIN_M[name] + "-ISO8859-1.pcf.gz")) as fp:
                self.font.glyph[ord("m")] = PcfFontFile.PcfFontFile(fp).glyph[ord("m")]
        boxes = [g[1] for g in self.font.glyph if g]
        self.ascent = max(-b[1] for b in boxes)
        self.descent = max(b[3] for b in boxes)

    def mask(self, text, scale=1):
        glyphs = [self.font.glyph[ord(c)] or self.font.glyph[ord("?")] for c in text]
        width = sum(g[0][0] for g in glyphs)
        image = Image.new("1", (max(width, 1), self.ascent + self.descent), 0)
        x = 0
        for advance, box, _, bitmap in glyphs:
            image.paste(bitmap, (x + box[0], self.ascent + box[1]))
            x += advance[0]
        return image.resize((image.width * scale, image.height * scale), Image.NEAREST)


def draw_text(picture, font, text, xy, colour, scale=1, shadow=None, centre=False):
    mask = font.mask(text, scale)
    x, y = xy
    if centre:
        x -= mask.width // 2
    if shadow:
        picture.paste(shadow, (x + scale, y + scale), mask)
    picture.paste(colour, (x, y), mask)
    return mask.size


def gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        t = y / max(h - 1, 1)
        draw.line([(0, y), (w - 1, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return image


def stripe_band(draw, x0, x1, y0, y1):
    """Slanted colour stripes filling the band (x0..x1, y0..y1)."""
    width = (x1 - x0 + 1) // len(STRIPES)
    for i, colour in enumerate(STRIPES):
        left = x0 + i * width
        draw.polygon([(left, y1), (left + width - 1, y1), (left + width - 1 + (y1 - y0) // 3, y0),
                      (left + (y1 - y0) // 3, y0)], fill=colour)


def vertical_stripes(draw, x0, y0, y1):
    for i, colour in enumerate(STRIPES):
        draw.rectangle([x0 + 5 * i, y0, x0 + 5 * i + 3, y1], fill=colour)


def splash(fonts):
    picture = gradient((W, H), NAVY_LIGHT, NAVY)
    draw = ImageDraw.Draw(picture)
    big, mid, small = fonts["9x15B"], fonts["8x13B"], fonts["6x13B"]
    # Stripes behind the title, cut off at the screen's right edge.
    for i, colour in enumerate(STRIPES):
        y = 40 + i * 9
        draw.polygon([(0, y), (W, y - 30), (W, y - 24), (0, y + 6)], fill=colour)
    draw.rectangle([0, 78, W, 168], fill=NAVY)
    draw.line([(0, 78), (W, 78)], fill=LIGHT_BLUE)
    draw.line([(0, 168), (W, 168)], fill=LIGHT_BLUE)
    draw_text(picture, big, "MSX", (W // 2, 84), WHITE, scale=5, shadow=PANEL_EDGE, centre=True)
    draw_text(picture, mid, "MSX  \u00b7  MSX2  \u00b7  MSX2+", (W // 2, 180), CYAN, scale=1, centre=True)
    draw_text(picture, small, "home computer emulator", (W // 2, 198), GREY, centre=True)
    return picture


def main_background(fonts):
    picture = Image.new("RGB", (W, H), NAVY)
    draw = ImageDraw.Draw(picture)
    # Menu column (labels at x 50, values at x 160) and the slot list to its right at the top.
    draw.rectangle([44, 0, 338, 92], fill=PANEL)
    draw.rectangle([44, 92, 224, H - 1], fill=PANEL)
    draw.line([(44, 0), (44, H - 1)], fill=PANEL_EDGE)
    draw.line([(224, 93), (224, H - 1)], fill=PANEL_EDGE)
    draw.line([(225, 92), (338, 92)], fill=PANEL_EDGE)
    draw.line([(338, 0), (338, 92)], fill=PANEL_EDGE)
    vertical_stripes(draw, 8, 0, H - 1)
    # Frame of the current slot's thumbnail (160 x 120 at 230, 115).
    draw.rectangle([227, 112, 392, 237], outline=LIGHT_BLUE)
    draw.rectangle([228, 113, 391, 236], outline=PANEL_EDGE)
    draw_text(picture, fonts["6x13B"], "SLOT", (310, 97), GREY, centre=True)
    draw_text(picture, fonts["9x15B"], "MSX", (369, 28), WHITE, scale=2, shadow=PANEL_EDGE, centre=True)
    stripe_band(draw, 344, 394, 66, 78)
    return picture


def menu_background(fonts):
    # The file selector and the help viewer write from x = 0 and text wraps before x = 394, so
    # the whole width stays plain for text; one-pixel stripes stand in the last six columns.
    picture = Image.new("RGB", (W, H), PANEL)
    draw = ImageDraw.Draw(picture)
    for i, colour in enumerate(STRIPES):
        draw.line([(W - 6 + i, 0), (W - 6 + i, H - 1)], fill=colour)
    return picture


def thumb(fonts):
    picture = gradient((160, 120), (34, 36, 70), (16, 18, 40))
    draw = ImageDraw.Draw(picture)
    for x in range(0, 160, 4):
        draw.point([(x, 0), (x + 1, 0), (x, 119), (x + 1, 119)], fill=PANEL_EDGE)
    for y in range(0, 120, 4):
        draw.point([(0, y), (0, y + 1), (159, y), (159, y + 1)], fill=PANEL_EDGE)
    # A small cassette, the era's save medium.
    draw.rounded_rectangle([55, 22, 105, 54], radius=3, outline=GREY, width=2)
    draw.ellipse([63, 32, 73, 42], outline=GREY, width=2)
    draw.ellipse([87, 32, 97, 42], outline=GREY, width=2)
    draw.line([(73, 37), (87, 37)], fill=GREY, width=1)
    draw_text(picture, fonts["8x13B"], "NO STATE", (80, 66), WHITE, scale=2, shadow=PANEL_EDGE, centre=True)
    draw_text(picture, fonts["6x13B"], "empty slot", (80, 98), GREY, centre=True)
    return picture


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    fonts = {name: BitmapFont(name) for name in ("9x15B", "8x13B", "6x13B")}
    for name, make in (("splash.png", splash), ("background.png", main_background),
                       ("help.png", menu_background), ("thumb.png", thumb)):
        make(fonts).save(os.path.join(out, name))


if __name__ == "__main__":
    main()

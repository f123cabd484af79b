"""What a screenshot of the program's window shows; exit status 0 when the check holds.

  look.py FILE menu            the main menu ("Exit" red or cyan, "Help" green or cyan)
  look.py FILE emulation       not the menu, and a picture with some detail in it
  look.py FILE differs OTHER   the two pictures differ in at least 2% of their pixels
"""
import sys
from PIL import Image, ImageChops

img = Image.open(sys.argv[1]).convert("RGB")
scale = max(1, img.width // 400)
px = img.load()


def count(colour, x0, y0, x1, y1):
    """Pixels of the colour, give or take the rounding of 16-bit pixels to 24 bits."""
    n = 0
    for y in range(y0 * scale, y1 * scale):
        for x in range(x0 * scale, x1 * scale):
            if all(abs(a - b) <= 8 for a, b in zip(px[x, y], colour)):
                n += 1
    return n


RED, GREEN, CYAN = (255, 0, 0), (0, 255, 0), (0, 255, 255)
menu = (count(RED, 50, 225, 74, 235) + count(CYAN, 50, 225, 74, 235) > 20 * scale * scale and
        count(GREEN, 50, 75, 74, 85) + count(CYAN, 50, 75, 74, 85) > 20 * scale * scale)
what = sys.argv[2]
if what == "menu":
    ok = menu
elif what == "emulation":
    colours = img.getcolors(1 << 20) or []
    ok = not menu and len(colours) >= 2 and max(colours)[0] < img.width * img.height * 0.995
elif what == "differs":
    other = Image.open(sys.argv[3]).convert("RGB")
    diff = ImageChops.difference(img, other).convert("L").point(lambda v: 255 if v > 24 else 0)
    ok = other.size == img.size and diff.histogram()[255] > img.width * img.height * 0.02
else:
    sys.exit("unknown check " + what)
sys.exit(0 if ok else 1)

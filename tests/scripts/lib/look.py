"""What a screenshot of the program's window shows; exit status 0 when the check holds.

  look.py FILE menu            the main menu ("Exit" red or cyan, "Help" green or cyan)
  look.py FILE cursor Y        the main menu with its cyan cursor on the line at Y
  look.py FILE emulation       not the menu, and a picture with some detail in it
  look.py FILE differs OTHER   the two pictures differ in at least 2% of their pixels
  look.py FILE changed OTHER   the two pictures differ in a few pixels at least (one character changed)

A script adds checks of its own in a file that imports this one (e2e_checks in lib/e2e.sh):
each check takes the picture and the words after its name.

  from look import *
  run({"exit_red": lambda p, args: p.count(RED, 50, 225, 74, 235) > p.area(20)})

Positions are screen positions: the window shows the 400 x 240 screen at a whole multiple.
"""
import sys
from PIL import Image, ImageChops

RED, GREEN, CYAN = (255, 0, 0), (0, 255, 0), (0, 255, 255)
YELLOW, GREY, PINK, WHITE = (255, 255, 0), (128, 128, 128), (255, 0, 128), (255, 255, 255)


def near(a, b):
    """Colours through the 16-bit screen: equal give or take the rounding to 24 bits."""
    return all(abs(p - q) <= 8 for p, q in zip(a, b))


class Picture:
    def __init__(self, path):
        self.img = Image.open(path).convert("RGB")
        self.scale = max(1, self.img.width // 400)
        self.px = self.img.load()

    def area(self, n):
        """n screen pixels in window pixels."""
        return n * self.scale * self.scale

    def count(self, colour, x0, y0, x1, y1):
        """Window pixels of the colour in the screen rectangle (x0, y0)..(x1, y1)."""
        n = 0
        for y in range(y0 * self.scale, min(y1 * self.scale, self.img.height)):
            for x in range(x0 * self.scale, min(x1 * self.scale, self.img.width)):
                if near(self.px[x, y], colour):
                    n += 1
        return n

    def menu(self):
        """The main menu: "Exit" red at (50, 225) or cyan under the cursor, "Help" green or
        cyan at (50, 75)."""
        return (self.count(RED, 50, 225, 74, 235) + self.count(CYAN, 50, 225, 74, 235) > self.area(20)
                and self.count(GREEN, 50, 75, 74, 85) + self.count(CYAN, 50, 75, 74, 85) > self.area(20))

    def cursor(self, y):
        """The main menu with its cyan line at label y."""
        return self.menu() and self.count(CYAN, 50, y, 110, y + 10) > self.area(20)


def emulation(p, args):
    colours = p.img.getcolors(1 << 20) or []
    return not p.menu() and len(colours) >= 2 and max(colours)[0] < p.img.width * p.img.height * 0.995


def differs(p, args):
    other = Image.open(args[0]).convert("RGB")
    diff = ImageChops.difference(p.img, other).convert("L").point(lambda v: 255 if v > 24 else 0)
    return other.size == p.img.size and diff.histogram()[255] > p.img.width * p.img.height * 0.02


def changed(p, args):
    other = Image.open(args[0]).convert("RGB")
    diff = ImageChops.difference(p.img, other).convert("L").point(lambda v: 255 if v > 24 else 0)
    return other.size != p.img.size or diff.histogram()[255] > p.area(4)


CHECKS = {
    "menu": lambda p, args: p.menu(),
    "cursor": lambda p, args: p.cursor(int(args[0])),
    "emulation": emulation,
    "differs": differs,
    "changed": changed,
}


def run(own=None):
    """Runs the check named on the command line: one of CHECKS or of the script's own."""
    checks = dict(CHECKS, **(own or {}))
    what = sys.argv[2]
    if what not in checks:
        sys.exit("unknown check " + what)
    sys.exit(0 if checks[what](Picture(sys.argv[1]), sys.argv[3:]) else 1)


if __name__ == "__main__":
    run()

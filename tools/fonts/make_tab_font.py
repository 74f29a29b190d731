#!/usr/bin/python3
"""Draws QuorlSoundTab, the tablature symbol font of the tab view, and writes it as a TrueType file.

The tab view writes its symbols as ordinary letters in this face:
  F G H I J        quarter, eighth, 16th, 32nd and 64th rest
  e f g h i        bend types 1 to 5 (bend, bend and release, bend-release-bend, pre-bend, pre-bend release)
  : ; <            the fractions 1/4, 1/2, 3/4 of a bend
  m n              a piece of a vibrato wave, of a wide vibrato wave
  o                trill
  p q r            tremolo picking in eighths, 16ths, 32nds
  s                repeat-sign dot
  t u v w x y      tremolo-bar shapes 6 to 11
  0 to 9           time-signature digits
Every outline is built here from strokes and dots; nothing is taken from another font.

usage: make_tab_font.py OUTPUT.ttf
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
ASCENT = 800
DESCENT = 200


def area(poly):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1])) / 2


class Shape:
    """Collects filled polygons; TrueType wants outer contours clockwise, so every polygon is turned so."""

    def __init__(self):
        self.polys = []

    def poly(self, pts):
        pts = [(round(x), round(y)) for x, y in pts]
        dedup = [p for i, p in enumerate(pts) if p != pts[i - 1]]
        if len(dedup) < 3 or abs(area(dedup)) < 1:
            return
        if area(dedup) > 0:
            dedup.reverse()
        self.polys.append(dedup)

    def dot(self, cx, cy, r, n=20):
        self.poly([(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)])

    def segment(self, a, b, w):
        (x0, y0), (x1, y1) = a, b
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy)
        if n == 0:
            return
        nx, ny = -dy / n * w / 2, dx / n * w / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])

    def stroke(self, pts, w, round_joins=True):
        for a, b in zip(pts, pts[1:]):
            self.segment(a, b, w)
        if round_joins:
            for p in pts[1:-1]:
                self.dot(p[0], p[1], w / 2, 12)

    def arrow(self, tip, direction, size=110):
        """A filled arrow head pointing along direction (radians) with its point at tip."""
        x, y = tip
        back = direction + math.pi
        left = (x + size * math.cos(back + 0.45), y + size * math.sin(back + 0.45))
        right = (x + size * math.cos(back - 0.45), y + size * math.sin(back - 0.45))
        self.poly([tip, left, right])

    def draw(self, pen):
        for poly in self.polys:
            pen.moveTo(poly[0])
            for p in poly[1:]:
                pen.lineTo(p)
            pen.closePath()


def curve(p0, c, p1, n=16):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * c[0] + t * t * p1[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * c[1] + t * t * p1[1]) for t in (k / n for k in range(n + 1))]


def arc(cx, cy, rx, ry, a0, a1, n=24):
    return [(cx + rx * math.cos(a0 + (a1 - a0) * k / n), cy + ry * math.sin(a0 + (a1 - a0) * k / n)) for k in range(n + 1)]


# ---------------------------------------------------------------------------------------------------------
# Digits: a bold, slightly condensed stencil of our own for time signatures (cap height 700).

DIGIT_W = 90


def digit(d):
    s = Shape()
    w = DIGIT_W
    L, R, T, B, M = 70, 430, 700, 0, 350
    cx = (L + R) / 2
    if d == 0:
        s.stroke(arc(cx, M, (R - L) / 2 - w / 2, (T - B) / 2 - w / 2, 0, 2 * math.pi, 40), w)
    elif d == 1:
        s.stroke([(cx + 20, B), (cx + 20, T)], w, False)
        s.stroke([(cx + 20, T - 10), (cx - 120, T - 140)], w * 0.8)
        s.stroke([(cx - 100, B + w / 2), (cx + 140, B + w / 2)], w, False)
    elif d == 2:
        top = arc(cx, T - 175, 150, 130, math.pi * 0.95, -math.pi * 0.2, 20)
        s.stroke(top + [(L + 30, B + w / 2)], w)
        s.stroke([(L + 20, B + w / 2), (R, B + w / 2)], w, False)
    elif d == 3:
        s.stroke(arc(cx, T - 170, 145, 125, math.pi * 0.85, -math.pi * 0.5, 20), w)
        s.stroke(arc(cx, B + 190, 160, 145, math.pi * 0.5, -math.pi * 0.85, 20), w)
    elif d == 4:
        s.stroke([(R - 90, B), (R - 90, T)], w, False)
        s.stroke([(R - 90, T), (L, B + 220), (R + 10, B + 220)], w)
    elif d == 5:
        s.stroke([(R - 10, T - w / 2), (L + 50, T - w / 2), (L + 30, M + 60)], w)
        s.stroke(arc(cx, B + 210, 160, 165, math.pi * 0.72, -math.pi * 0.85, 22), w)
    elif d == 6:
        s.stroke(arc(cx, B + 200, 150, 155, 0, 2 * math.pi, 30), w)
        s.stroke(curve((L + w / 2 + 5, B + 200), (L + 20, T - 40), (R - 40, T - 30)), w)
    elif d == 7:
        s.stroke([(L, T - w / 2), (R, T - w / 2), (cx - 40, B)], w)
    elif d == 8:
        s.stroke(arc(cx, T - 165, 130, 125, 0, 2 * math.pi, 30), w)
        s.stroke(arc(cx, B + 185, 160, 150, 0, 2 * math.pi, 30), w)
    elif d == 9:
        s.stroke(arc(cx, T - 200, 150, 155, 0, 2 * math.pi, 30), w)
        s.stroke(curve((R - w / 2 - 5, T - 200), (R - 20, B + 40), (L + 40, B + 30)), w)
    return s, 500


# ---------------------------------------------------------------------------------------------------------
# Rests: the quarter rest is a zigzag, the flagged rests a slanted stem with one dot-headed flag per value.

def quarter_rest():
    s = Shape()
    pts = [(260, 760), (380, 600), (250, 430), (380, 260)]
    s.stroke(pts, 85)
    s.stroke(curve((380, 260), (200, 270), (310, 60)), 70)
    return s, 600


def flagged_rest(flags):
    s = Shape()
    top = 560 + 90 * (flags - 1)
    bottom = 0 - 90 * (flags - 2) if flags > 2 else 0
    x_top, x_bottom = 400, 260
    s.stroke([(x_top, top), (x_bottom, bottom)], 55, False)
    for k in range(flags):
        y = top - 140 * k
        x = x_top + (x_bottom - x_top) * (k * 140 / (top - bottom))
        s.stroke(curve((x, y), (x - 90, y - 60), (x - 200, y - 10)), 45)
        s.dot(x - 190, y + 15, 55)
    return s, 600


# ---------------------------------------------------------------------------------------------------------
# Bends: the curve rises from the baseline to an arrow head; releases come back down.

def bend(kind):
    s = Shape()
    w = 50
    if kind == 1:  # bend
        pts = curve((80, 80), (420, 80), (450, 640))
        s.stroke(pts[:-2], w)
        s.arrow((450, 720), math.pi / 2)
        adv = 600
    elif kind == 2:  # bend and release
        up = curve((60, 80), (300, 80), (320, 600))
        down = curve((380, 600), (400, 80), (640, 80))
        s.stroke(up[:-2], w)
        s.arrow((330, 690), math.pi / 2 - 0.05)
        s.stroke(down, w)
        s.arrow((720, 80), 0)
        adv = 800
    elif kind == 3:  # bend, release, bend
        s.stroke(curve((40, 80), (230, 80), (250, 560))[:-2], w)
        s.arrow((255, 650), math.pi / 2)
        s.stroke(curve((300, 560), (320, 120), (480, 120)), w)
        s.stroke(curve((480, 120), (640, 120), (660, 560))[:-2], w)
        s.arrow((665, 650), math.pi / 2)
        adv = 760
    elif kind == 4:  # pre-bend: straight up
        s.stroke([(300, 40), (300, 620)], w, False)
        s.arrow((300, 720), math.pi / 2)
        adv = 600
    else:  # pre-bend and release
        s.stroke([(200, 40), (200, 620)], w, False)
        s.arrow((200, 720), math.pi / 2)
        s.stroke(curve((200, 660), (420, 660), (460, 180)), w)
        s.arrow((470, 90), -math.pi / 2)
        adv = 620
    return s, adv


def fraction(numerator, denominator):
    """Small 1/4, 1/2, 3/4 figures for bend amounts."""
    s = Shape()
    scale = 0.42
    for d, (ox, oy) in ((numerator, (30, 360)), (denominator, (300, 0))):
        g, _ = digit(d)
        for poly in g.polys:
            s.poly([(ox + x * scale, oy + y * scale) for x, y in poly])
    s.stroke([(170, 20), (400, 700)], 40, False)
    return s, 560


def wave(amplitude, period):
    s = Shape()
    pts = [(x, 330 + amplitude * math.sin(2 * math.pi * x / period)) for x in range(0, period + 1, period // 24)]
    s.stroke(pts, 60)
    return s, period


def trill():
    s = Shape()
    # "tr" from strokes: a stem with a crossbar and a short hooked r.
    s.stroke([(150, 700), (150, 120)] + curve((150, 120), (150, 20), (260, 40))[1:], 70)
    s.stroke([(70, 480), (260, 480)], 60, False)
    s.stroke([(360, 0), (360, 480)], 70, False)
    s.stroke(curve((360, 330), (420, 480), (560, 460)), 65)
    return s, 640


def tremolo_picking(slashes):
    s = Shape()
    for k in range(slashes):
        y = 180 + 170 * k
        s.poly([(80, y), (440, y + 130), (440, y + 210), (80, y + 80)])
    return s, 520


def repeat_dot():
    s = Shape()
    s.dot(150, 330, 80)
    return s, 300


def tremolo_bar(kind):
    """Shapes 6 to 11 of the tremolo bar: dips, dives and returns drawn as broken lines."""
    s = Shape()
    w = 55
    top, mid, low = 560, 330, 100
    shapes = {
        6: [(40, mid), (300, low), (560, mid)],              # dip
        7: [(40, mid), (560, low)],                          # dive
        8: [(40, low), (300, low), (560, mid)],              # release up
        9: [(40, mid), (300, top), (560, mid)],              # inverted dip
        10: [(40, mid), (560, top)],                         # return
        11: [(40, top), (300, top), (560, mid)],             # release down
    }
    pts = shapes[kind]
    s.stroke(pts, w)
    end, before = pts[-1], pts[-2]
    s.arrow((end[0] + 40 * math.cos(math.atan2(end[1] - before[1], end[0] - before[0])),
             end[1] + 40 * math.sin(math.atan2(end[1] - before[1], end[0] - before[0]))),
            math.atan2(end[1] - before[1], end[0] - before[0]), 100)
    return s, 640


def notdef():
    s = Shape()
    s.poly([(50, 0), (450, 0), (450, 700), (50, 700)])
    return s, 500


def glyphs():
    table = {".notdef": notdef(), "space": (Shape(), 300)}
    cmap = {32: "space"}
    for d in range(10):
        name = "digit%d" % d
        table[name] = digit(d)
        cmap[ord("0") + d] = name
    for ch, builder in (("F", quarter_rest), ("G", lambda: flagged_rest(1)), ("H", lambda: flagged_rest(2)),
                        ("I", lambda: flagged_rest(3)), ("J", lambda: flagged_rest(4)),
                        ("e", lambda: bend(1)), ("f", lambda: bend(2)), ("g", lambda: bend(3)),
                        ("h", lambda: bend(4)), ("i", lambda: bend(5)),
                        (":", lambda: fraction(1, 4)), (";", lambda: fraction(1, 2)), ("<", lambda: fraction(3, 4)),
                        ("m", lambda: wave(110, 480)), ("n", lambda: wave(210, 720)), ("o", trill),
                        ("p", lambda: tremolo_picking(1)), ("q", lambda: tremolo_picking(2)),
                        ("r", lambda: tremolo_picking(3)), ("s", repeat_dot),
                        ("t", lambda: tremolo_bar(6)), ("u", lambda: tremolo_bar(7)), ("v", lambda: tremolo_bar(8)),
                        ("w", lambda: tremolo_bar(9)), ("x", lambda: tremolo_bar(10)), ("y", lambda: tremolo_bar(11))):
        name = "uni%04X" % ord(ch)
        table[name] = builder()
        cmap[ord(ch)] = name
    return table, cmap


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    table, cmap = glyphs()
    order = list(table)
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    outlines, metrics = {}, {}
    for name in order:
        shape, advance = table[name]
        pen = TTGlyphPen(None)
        shape.draw(pen)
        outlines[name] = pen.glyph()
        xs = [x for poly in shape.polys for x, _ in poly]
        metrics[name] = (advance, min(xs) if xs else 0)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "QuorlSoundTab", "styleName": "Regular",
                       "uniqueFontIdentifier": "QuorlSoundTab-Regular 1.0", "fullName": "QuorlSoundTab",
                       "psName": "QuorlSoundTab-Regular", "version": "Version 1.000",
                       "copyright": "Drawn for Zev by its own generator"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT + 100, usWinDescent=DESCENT + 100)
    fb.setupPost()
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()

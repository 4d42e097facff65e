#!/usr/bin/env python3
"""Draws the garland pieces (fir tufts, baubles, pinecone, holly, bow) and the countdown card's
garland and holly sprig. Tufts are built from needles laid by a fixed generator, so the three
variants differ but never change between builds.

  garland.py --list | --out DIR
"""
import math
import os
import sys

HALO = ('<filter id="halo" x="-15%" y="-15%" width="130%" height="130%">'
        '<feMorphology in="SourceAlpha" operator="dilate" radius="1.5" result="grown"/>'
        '<feFlood flood-color="#ffffff" flood-opacity="0.7"/>'
        '<feComposite in2="grown" operator="in" result="rim"/>'
        '<feMerge><feMergeNode in="rim"/><feMergeNode in="SourceGraphic"/></feMerge></filter>')


def f(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs>{HALO}{defs}</defs><g filter="url(#halo)">{body}</g></svg>\n')


class Rand:
    def __init__(self, seed):
        self.s = seed

    def __call__(self):
        self.s = (self.s * 1103515245 + 12345) % 2**32
        return ((self.s >> 8) % 65536) / 65535


def fir_spray(cx, cy, rx, ry, count, seed, width=3.2):
    """A fir branch: needles leave a stem along the long axis, slanting towards its ends, the
    deeper ones dark and the top ones catching the light."""
    r = Rand(seed)
    keys = ["#0b3f1f", "#16602f", "#238a43", "#4cb067"]
    layers = {k: [] for k in keys}
    for i in range(count):
        t = r() * 2 - 1
        x = cx + t * rx * 0.8
        room = ry * math.sqrt(max(0.0, 1 - t * t * 0.9))
        side = -1 if r() < 0.5 else 1
        slant = math.radians(35 + 35 * r())
        along_dir = 1 if t >= 0 else -1
        if abs(t) < 0.3:
            along_dir = 1 if r() < 0.5 else -1
        length = room * (0.55 + 0.45 * r()) / math.sin(slant)
        length = min(length, room * 1.6)
        tip = (x + math.cos(slant) * length * along_dir * 0.8, cy + side * math.sin(slant) * length * 0.95)
        depth = int(r() * 3.0) + (1 if side < 0 and r() < 0.5 else 0)
        layers[keys[min(3, depth)]].append(f"M{f(x)} {f(cy)} L{f(tip[0])} {f(tip[1])}")
    out = (f'<path d="M{f(cx - rx * 0.85)} {f(cy + 2)} Q{f(cx)} {f(cy - 3)} {f(cx + rx * 0.85)} {f(cy + 1)}" '
           f'stroke="#4a2c14" stroke-width="3" fill="none" stroke-linecap="round"/>')
    for colour, paths in layers.items():
        if paths:
            out += (f'<path d="{" ".join(paths)}" stroke="{colour}" stroke-width="{width}" '
                    f'stroke-linecap="round" fill="none"/>')
    return out


def tuft(seed):
    return svg(164, 86, fir_spray(82, 43, 78, 38, 190, seed))


BAUBLE = {"red": ("#ff7a80", "#d8202c", "#7a0a12"), "gold": ("#fff1a8", "#e8b02a", "#8a5a08"),
          "green": ("#9ef0b0", "#2fa24e", "#0f4a22")}


def bauble(colour):
    light, mid, dark = BAUBLE[colour]
    defs = (f'<radialGradient id="ball" cx="0.36" cy="0.32" r="0.75"><stop offset="0" stop-color="{light}"/>'
            f'<stop offset="0.55" stop-color="{mid}"/><stop offset="1" stop-color="{dark}"/></radialGradient>'
            '<linearGradient id="cap" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#fff0b0"/>'
            '<stop offset="0.5" stop-color="#d4a03a"/><stop offset="1" stop-color="#8a6010"/></linearGradient>')
    body = ('<path d="M42 2 a6 6 0 1 1 -0.1 0" fill="none" stroke="#8a6010" stroke-width="2.5"/>'
            '<rect x="32" y="10" width="20" height="12" rx="2.5" fill="url(#cap)" stroke="#6a4808" stroke-width="1.5"/>'
            f'<circle cx="42" cy="59" r="38" fill="url(#ball)" stroke="{dark}" stroke-width="2.5"/>'
            f'<path d="M8 56 Q42 70 76 56" stroke="{light}" stroke-width="3" fill="none" opacity="0.5"/>'
            '<ellipse cx="29" cy="43" rx="9" ry="6" fill="#ffffff" opacity="0.6" transform="rotate(-35 29 43)"/>')
    return svg(84, 100, body, defs)


def pinecone():
    scales = ""
    rows = [(18, 3, 12), (30, 4, 15), (43, 5, 17), (56, 5, 17), (69, 4, 15), (81, 3, 11)]
    for y, n, half in rows:
        for k in range(n):
            x = 41 + (k - (n - 1) / 2) * (2 * half / max(1, n - 1) if n > 1 else 0) * 0.95
            scales += (f'<path d="M{f(x - 8)} {f(y - 4)} Q{f(x)} {f(y + 12)} {f(x + 8)} {f(y - 4)} Z" '
                       f'fill="url(#scale)" stroke="#3a1f0c" stroke-width="1.6" stroke-linejoin="round"/>')
    defs = ('<linearGradient id="scale" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#5a3418"/>'
            '<stop offset="1" stop-color="#b07a44"/></linearGradient>')
    body = ('<path d="M41 2 L41 12" stroke="#4a2c14" stroke-width="4" stroke-linecap="round"/>'
            '<ellipse cx="41" cy="52" rx="30" ry="42" fill="#6b4020" stroke="#3a1f0c" stroke-width="2.5"/>' + scales)
    return svg(82, 100, body, defs)


def holly_leaf(cx, cy, length, angle, fill, line):
    # A spiky leaf: points along both edges, a light vein down the middle.
    pts_top, pts_bot = [], []
    n = 4
    for i in range(n + 1):
        t = i / n
        half = math.sin(math.pi * t) * length * 0.26
        x = -length / 2 + t * length
        spike = 1.25 if 0 < i < n else 1
        pts_top.append((x, -half * spike))
        pts_bot.append((x, half * spike))
    d = f"M{f(pts_top[0][0])} 0"
    for i in range(1, n + 1):
        a, b = pts_top[i - 1], pts_top[i]
        d += f" Q{f((a[0] + b[0]) / 2)} {f((a[1] + b[1]) / 2 * 0.55)} {f(b[0])} {f(b[1])}"
    for i in range(n - 1, -1, -1):
        a, b = pts_bot[i + 1], pts_bot[i]
        d += f" Q{f((a[0] + b[0]) / 2)} {f((a[1] + b[1]) / 2 * 0.55)} {f(b[0])} {f(b[1])}"
    d += " Z"
    return (f'<g transform="translate({f(cx)} {f(cy)}) rotate({f(angle)})">'
            f'<path d="{d}" fill="{fill}" stroke="{line}" stroke-width="2" stroke-linejoin="round"/>'
            f'<path d="M{f(-length / 2 + 4)} 0 L{f(length / 2 - 4)} 0" stroke="#a8e0a0" stroke-width="1.6" opacity="0.7"/></g>')


BERRY = ('<radialGradient id="berry" cx="0.35" cy="0.3" r="0.7"><stop offset="0" stop-color="#ff8a8a"/>'
         '<stop offset="0.6" stop-color="#d81c28"/><stop offset="1" stop-color="#7a0a12"/></radialGradient>'
         '<linearGradient id="leaf" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3aa85a"/>'
         '<stop offset="1" stop-color="#13602c"/></linearGradient>')


def berries(points, r):
    return "".join(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="url(#berry)" stroke="#5a0710" stroke-width="1.5"/>'
                   f'<circle cx="{f(x - r * 0.35)}" cy="{f(y - r * 0.35)}" r="{f(r * 0.25)}" fill="#ffffff" opacity="0.7"/>'
                   for x, y in points)


def holly():
    body = (holly_leaf(46, 34, 84, -12, "url(#leaf)", "#0b3a18") + holly_leaf(118, 34, 84, 12, "url(#leaf)", "#0b3a18") +
            berries([(74, 36), (90, 36), (82, 24)], 10))
    return svg(164, 62, body, BERRY)


def bow():
    defs = ('<linearGradient id="ribbon" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ff5a64"/>'
            '<stop offset="1" stop-color="#9a0f18"/></linearGradient>')
    line = "#5e0910"
    body = (f'<path d="M60 48 L40 106 L50 100 L56 108 L64 52 Z" fill="url(#ribbon)" stroke="{line}" stroke-width="2" stroke-linejoin="round"/>'
            f'<path d="M72 48 L92 106 L82 100 L76 108 L68 52 Z" fill="url(#ribbon)" stroke="{line}" stroke-width="2" stroke-linejoin="round"/>'
            f'<path d="M62 42 C40 8 4 12 8 38 C10 58 40 60 62 48 Z" fill="url(#ribbon)" stroke="{line}" stroke-width="2.5" stroke-linejoin="round"/>'
            f'<path d="M70 42 C92 8 128 12 124 38 C122 58 92 60 70 48 Z" fill="url(#ribbon)" stroke="{line}" stroke-width="2.5" stroke-linejoin="round"/>'
            f'<path d="M56 44 C40 30 24 28 18 36" stroke="#7a0a12" stroke-width="3" fill="none" opacity="0.5"/>'
            f'<path d="M76 44 C92 30 108 28 114 36" stroke="#7a0a12" stroke-width="3" fill="none" opacity="0.5"/>'
            f'<rect x="56" y="34" width="20" height="20" rx="6" fill="url(#ribbon)" stroke="{line}" stroke-width="2.5"/>'
            '<path d="M20 24 Q30 18 42 22" stroke="#ffb0b4" stroke-width="3" fill="none" stroke-linecap="round" opacity="0.6"/>')
    return svg(132, 112, body, defs)


def countdown_holly():
    body = (holly_leaf(15, 22, 26, -25, "url(#leaf)", "#0b3a18") + holly_leaf(33, 20, 26, 20, "url(#leaf)", "#0b3a18") +
            berries([(21, 27), (28, 29), (25, 21)], 4))
    return svg(48, 38, body, BERRY)


def countdown_garland():
    # A swag hanging from the top edge with fir, three baubles and a holly knot at each end.
    w, h = 364, 120
    spray = ""
    for k in range(14):
        t = k / 13
        x = 16 + t * (w - 32)
        y = 14 + 62 * math.sin(math.pi * t)
        spray += fir_spray(x, y, 24, 18, 26, 31 + k, width=2.6)
    baubles = ""
    for t, colour in ((0.25, "red"), (0.5, "gold"), (0.75, "red")):
        light, mid, dark = BAUBLE[colour]
        x = 16 + t * (w - 32)
        y = 14 + 62 * math.sin(math.pi * t) + 20
        baubles += (f'<line x1="{f(x)}" y1="{f(y - 18)}" x2="{f(x)}" y2="{f(y - 8)}" stroke="#8a6010" stroke-width="2"/>'
                    f'<circle cx="{f(x)}" cy="{f(y)}" r="11" fill="{mid}" stroke="{dark}" stroke-width="2"/>'
                    f'<circle cx="{f(x - 4)}" cy="{f(y - 4)}" r="3.5" fill="#ffffff" opacity="0.65"/>')
    ends = (holly_leaf(20, 14, 36, 30, "url(#leaf)", "#0b3a18") + holly_leaf(w - 20, 14, 36, -30, "url(#leaf)", "#0b3a18") +
            berries([(30, 22), (w - 30, 22)], 6))
    return svg(w, h, spray + baubles + ends, BERRY)


PICTURES = {
    "winter_garland_tuft_01": lambda: tuft(11),
    "winter_garland_tuft_02": lambda: tuft(23),
    "winter_garland_tuft_03": lambda: tuft(47),
    "winter_garland_bauble_red": lambda: bauble("red"),
    "winter_garland_bauble_gold": lambda: bauble("gold"),
    "winter_garland_bauble_green": lambda: bauble("green"),
    "winter_garland_pinecone": pinecone,
    "winter_garland_holly": holly,
    "winter_garland_bow": bow,
    "winter_countdown_holly": countdown_holly,
    "winter_countdown_garland": countdown_garland,
}


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(PICTURES))
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        os.makedirs(argv[2], exist_ok=True)
        for name, make in PICTURES.items():
            path = os.path.join(argv[2], name + ".svg")
            data = make()
            try:
                with open(path) as old:
                    if old.read() == data:
                        continue
            except OSError:
                pass
            with open(path, "w") as out:
                out.write(data)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

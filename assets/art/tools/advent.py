#!/usr/bin/env python3
"""Writes the Advent calendar's pictures as SVG files: the 24 doors (event_advent_door_01 ... _24,
in the calendar's five door colours, each with a small winter motif), the plain closed door, the
inside of an opened door and the page behind the doors. Made by rule, so every run writes the same.

    python3 advent.py --list | --out OUTPUT_FOLDER
"""
import os
import sys

S = 184  # a 92 pt door at 2x
# The calendar's five door colours (red, fir, mustard, slate, chestnut) with a light and dark tone.
DOORS = [("#9c2f27", "#b9483e", "#6a1c17"), ("#2f5240", "#43705a", "#1c3327"), ("#b8862f", "#d3a44c", "#7f5a1a"),
         ("#3e5068", "#55698a", "#27344a"), ("#6b3c2e", "#8a5443", "#47261c")]

SNOWFLAKE = ('<g stroke="{c}" stroke-width="3" stroke-linecap="round" fill="none">'
             '<path d="M0 -13 V13 M-11 -6.5 L11 6.5 M-11 6.5 L11 -6.5"/>'
             '<path d="M-4 -10 L0 -6 L4 -10 M-4 10 L0 6 L4 10"/></g>')
HOLLY = ('<g><path d="M-2 0 C-8 -6 -16 -4 -18 -10 C-12 -12 -8 -16 -8 -20 C-2 -16 2 -10 -2 0 Z" fill="{c}"/>'
         '<path d="M2 0 C8 -6 16 -4 18 -10 C12 -12 8 -16 8 -20 C2 -16 -2 -10 2 0 Z" fill="{c}"/>'
         '<circle cx="-4" cy="3" r="4.5" fill="#e8554a"/><circle cx="4" cy="3" r="4.5" fill="#e8554a"/></g>')
STAR = '<path d="M0 -13 L3.8 -4 L13 -4 L5.6 1.8 L8.4 11 L0 5.6 L-8.4 11 L-5.6 1.8 L-13 -4 L-3.8 -4 Z" fill="{c}"/>'
TREE = '<g fill="{c}"><path d="M0 -14 L9 0 H-9 Z"/><path d="M0 -6 L12 10 H-12 Z"/><rect x="-2" y="10" width="4" height="5"/></g>'
BAUBLE = ('<g><circle cx="0" cy="3" r="10" fill="none" stroke="{c}" stroke-width="3"/>'
          '<rect x="-3.5" y="-11" width="7" height="5" fill="{c}"/><path d="M-9 3 H9" stroke="{c}" stroke-width="2"/></g>')
MOTIFS = [SNOWFLAKE, HOLLY, STAR, TREE, BAUBLE]


def frame(body):
    return '<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {0} {0}">{1}</svg>\n'.format(S, body)


def door(index):
    base, light, dark = DOORS[(index + index // 6) % 5]
    motif = MOTIFS[index % 5]
    cream = "#f3ead9"
    corner = lambda x, y, scale: '<g transform="translate({} {}) scale({})" opacity="0.55">{}</g>'.format(
        x, y, scale, motif.format(c=cream))
    return frame(
        '<defs><linearGradient id="d" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="{l}"/><stop offset="1" stop-color="{b}"/></linearGradient></defs>'
        '<rect width="184" height="184" fill="url(#d)"/>'
        # Panels pressed into the card, as on a cabinet door.
        '<rect x="16" y="16" width="152" height="152" rx="8" fill="none" stroke="{k}" stroke-width="3" opacity="0.55"/>'
        '<rect x="18" y="18" width="152" height="152" rx="8" fill="none" stroke="{l}" stroke-width="2" opacity="0.6"/>'
        # Snow on the top edge and a knob at the right.
        '<path d="M0 0 H184 V10 C170 16 160 8 150 14 C136 20 128 10 116 15 C100 20 90 10 76 16 C62 20 52 10 40 16 C26 22 14 12 0 16 Z" fill="#fbfdff" opacity="0.92"/>'
        '<circle cx="160" cy="100" r="6" fill="#e2c27a" stroke="{k}" stroke-width="2"/>'
        '{m1}{m2}'.format(l=light, b=base, k=dark, m1=corner(36, 150, 1.0), m2=corner(148, 150, 1.0)))


def closed():
    return door(0)


def opened():
    return frame(
        '<defs><linearGradient id="p" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#d9c7a6"/>'
        '<stop offset="0.35" stop-color="#e6d9c2"/><stop offset="1" stop-color="#efe6d4"/></linearGradient></defs>'
        '<rect width="184" height="184" fill="url(#p)"/>'
        # A faint paper grain of small dots, then a snowflake watermark in the middle.
        + "".join('<circle cx="{}" cy="{}" r="1.2" fill="#b9a27c" opacity="0.35"/>'.format(12 + (i * 37) % 164, 10 + (i * 53) % 168)
                  for i in range(60))
        + '<g transform="translate(92 92) scale(4)" opacity="0.10">' + SNOWFLAKE.format(c="#7a5a3a") + '</g>'
        '<rect x="2" y="2" width="180" height="180" rx="8" fill="none" stroke="#8a6a48" stroke-width="4" opacity="0.35"/>')


def background():
    w, h = 1320, 1100
    flakes = "".join('<g transform="translate({} {}) scale({})" opacity="0.13">{}</g>'.format(
        (i * 173) % w, (i * 97) % h, 0.8 + (i % 4) * 0.35, SNOWFLAKE.format(c="#9c2f27")) for i in range(70))
    holly = "".join('<g transform="translate({} {}) scale(1.6)" opacity="0.5">{}</g>'.format(
        x, y, HOLLY.format(c="#2f5240")) for x, y in [(40, 40), (w - 40, 40), (40, h - 30), (w - 40, h - 30)])
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            '<defs><radialGradient id="g" cx="0.5" cy="0.4" r="0.8"><stop offset="0" stop-color="#f6efe1"/>'
            '<stop offset="1" stop-color="#e6d6b8"/></radialGradient></defs>'
            '<rect width="{w}" height="{h}" fill="url(#g)"/>{f}'
            '<rect x="14" y="14" width="{iw}" height="{ih}" rx="18" fill="none" stroke="#9c2f27" stroke-width="5" stroke-dasharray="22 10" opacity="0.5"/>'
            '{holly}</svg>\n').format(w=w, h=h, iw=w - 28, ih=h - 28, f=flakes, holly=holly)


def write(folder, name, text):
    path = os.path.join(folder, name + ".svg")
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


NAMES = ["event_advent_door_%02d" % n for n in range(1, 25)] + [
    "event_advent_door_closed", "event_advent_door_open", "event_advent_background"]


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(NAMES))
        return 0
    if len(argv) != 3 or argv[1] != "--out":
        print("usage: advent.py --list | --out FOLDER", file=sys.stderr)
        return 2
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    for n in range(1, 25):
        write(out, "event_advent_door_%02d" % n, door(n - 1))
    write(out, "event_advent_door_closed", closed())
    write(out, "event_advent_door_open", opened())
    write(out, "event_advent_background", background())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

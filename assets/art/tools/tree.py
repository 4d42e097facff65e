#!/usr/bin/env python3
"""Draws the decoratable tree and its front cover from one outline.

winter_tree_lights (360 x 500 px; 250 pt tall at 2x): three tiers stacked from the widest at the
bottom, every light point of the tree's content inside the foliage, the trunk standing clear of the
bottom edge. winter_tree_lights_front (360 x 175 px) is the bottom 0.35 of the same picture holding
only the lowest branch tips, drawn over the presents so they stand under the tree.

  tree.py --list | --out DIR
"""
import math
import os
import sys

W, H = 360, 500
CX = W / 2
COVER_H = 175  # 0.35 of the height

# (top y, top half width, base y, base half width, branch tips along the base)
TIERS = [
    (250, 105, 428, 168, 7),
    (160, 76, 292, 122, 6),
    (5, 0, 172, 96, 5),
]


def f(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def tier_path(top, top_hw, base, base_hw, tips):
    # Sides bow in a little; the base is a row of drooping branch tips.
    d = f"M{f(CX - top_hw)} {f(top)}"
    if top_hw == 0:
        d = f"M{f(CX)} {f(top)}"
    lx, rx = CX - base_hw, CX + base_hw
    d += f" Q{f(CX - (top_hw + base_hw) / 2 + 8)} {f((top + base) / 2)} {f(lx)} {f(base)}"
    step = (rx - lx) / tips
    for i in range(tips):
        x0 = lx + i * step
        d += f" Q{f(x0 + step / 2)} {f(base + 13)} {f(x0 + step)} {f(base)}"
    if top_hw == 0:
        d += f" Q{f(CX + base_hw / 2 - 8)} {f((top + base) / 2)} {f(CX)} {f(top)} Z"
    else:
        d += f" Q{f(CX + (top_hw + base_hw) / 2 - 8)} {f((top + base) / 2)} {f(CX + top_hw)} {f(top)} Z"
    return d


def needles(top, top_hw, base, base_hw, tips, seed):
    # Short strokes of darker and lighter needles, in rows across the tier, from a fixed generator.
    s = seed
    out = []
    rows = int((base - top) / 16)
    for r in range(1, rows + 1):
        y = top + r * (base - top) / (rows + 1)
        hw = top_hw + (base_hw - top_hw) * (y - top) / (base - top) - 12
        n = max(1, int(hw / 11))
        for k in range(-n, n + 1):
            s = (s * 1103515245 + 12345) % 2**32
            j = ((s >> 8) % 1000) / 1000
            x = CX + k * hw / (n + 0.5) + (j - 0.5) * 6
            side = -1 if x < CX else 1
            colour = "#2f7d43" if x < CX - 10 else "#0f4a26"
            out.append(f'<path d="M{f(x)} {f(y)} q{f(side * 5)} 7 {f(side * 12)} 9" stroke="{colour}" '
                       f'stroke-width="2.4" fill="none" stroke-linecap="round" opacity="0.8"/>')
    return "".join(out)


DEFS = '''<defs>
<filter id="halo" x="-5%" y="-5%" width="110%" height="110%">
<feMorphology in="SourceAlpha" operator="dilate" radius="2" result="grown"/>
<feFlood flood-color="#ffffff" flood-opacity="0.7"/>
<feComposite in2="grown" operator="in" result="rim"/>
<feMerge><feMergeNode in="rim"/><feMergeNode in="SourceGraphic"/></feMerge>
</filter>
<linearGradient id="fir" x1="0" y1="0" x2="1" y2="0.2">
<stop offset="0" stop-color="#3f9a55"/><stop offset="0.45" stop-color="#1f7a3c"/><stop offset="1" stop-color="#0d4a25"/>
</linearGradient>
<linearGradient id="bark" x1="0" y1="0" x2="1" y2="0">
<stop offset="0" stop-color="#9a6236"/><stop offset="0.5" stop-color="#774420"/><stop offset="1" stop-color="#4d2a12"/>
</linearGradient>
<linearGradient id="dusk" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#000000" stop-opacity="0"/><stop offset="1" stop-color="#06301a" stop-opacity="0.35"/>
</linearGradient>
</defs>'''


def tier(i, t):
    top, top_hw, base, base_hw, tips = t
    d = tier_path(*t)
    return (f'<path d="{d}" fill="url(#fir)" stroke="#0a3a1d" stroke-width="3" stroke-linejoin="round"/>'
            f'<g clip-path="url(#clip{i})">{needles(*t, seed=7 + i)}'
            f'<rect x="0" y="{f(base - 40)}" width="{W}" height="60" fill="url(#dusk)"/></g>'
            f'<path d="M{f(CX - top_hw * 0.6 - 6)} {f(top + 14)} Q{f(CX - (top_hw + base_hw) / 2 + 16)} '
            f'{f((top + base) / 2)} {f(CX - base_hw + 22)} {f(base - 10)}" stroke="#7fd28f" stroke-width="4" '
            f'fill="none" stroke-linecap="round" opacity="0.45"/>')


def clips():
    return "".join(f'<clipPath id="clip{i}"><path d="{tier_path(*t)}"/></clipPath>' for i, t in enumerate(TIERS))


def trunk():
    return ('<path d="M158 410 L156 476 Q180 484 204 476 L202 410 Z" fill="url(#bark)" stroke="#3a1f0c" '
            'stroke-width="3" stroke-linejoin="round"/>'
            '<path d="M166 440 l0 30 M190 436 l0 36" stroke="#3a1f0c" stroke-width="2" opacity="0.5"/>')


def tree_svg():
    body = trunk() + "".join(tier(i, t) for i, t in enumerate(TIERS))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'{DEFS.replace("</defs>", clips() + "</defs>")}<g filter="url(#halo)">{body}</g></svg>\n')


def cover_svg():
    # Only the bottom tier's drooping tips, cut from the same drawing.
    top, top_hw, base, base_hw, tips = TIERS[0]
    band = f'<clipPath id="band"><rect x="0" y="{base - 22}" width="{W}" height="60"/></clipPath>'
    defs = DEFS.replace("</defs>", clips() + band + "</defs>")
    # The light rim goes round the whole tier before the cut, so the cut edge shows none.
    body = f'<g clip-path="url(#band)"><g filter="url(#halo)">{tier(0, TIERS[0])}</g></g>'
    y0 = H - COVER_H
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{COVER_H}" '
            f'viewBox="0 {y0} {W} {COVER_H}">{defs}{body}</svg>\n')


PICTURES = {"winter_tree_lights": tree_svg, "winter_tree_lights_front": cover_svg}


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

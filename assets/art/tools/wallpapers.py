#!/usr/bin/env python3
"""Writes the winter wallpapers as SVG files (3840x2160), each made by rule from a fixed seed, so
every run writes the same files.

    python3 wallpapers.py --list | --out OUTPUT_FOLDER
"""
import math
import os
import random
import sys

W, H = 3840, 2160


def ridge(rng, base, rough, step=48, smooth=0.5):
    """A closed hill shape: a ridge line around `base` (y) wandering by `rough`, down to the bottom."""
    pts, y, drift = [], base, 0.0
    for x in range(0, W + step, step):
        drift = drift * smooth + rng.uniform(-rough, rough)
        y = min(H - 40, max(base - rough * 6, y + drift))
        pts.append((x, y))
    d = "M0 %d " % H + " ".join("L%d %.1f" % p for p in pts) + " L%d %d Z" % (W, H)
    return d, pts


def height_at(pts, x):
    step = pts[1][0] - pts[0][0]
    i = max(0, min(len(pts) - 2, int(x // step)))
    (x0, y0), (x1, y1) = pts[i], pts[i + 1]
    t = (x - x0) / (x1 - x0)
    return y0 + (y1 - y0) * t


def pine(x, y, h, body, snow):
    w = h * 0.42
    out = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="#3b2a20"/>' % (x - h * 0.03, y - h * 0.1, h * 0.06, h * 0.12)]
    for k in range(3):
        top = y - h + k * h * 0.26
        bot = y - h * 0.08 - (2 - k) * h * 0.2
        half = w * (0.55 + k * 0.22)
        out.append('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="%s"/>' % (x, top, x - half, bot, x + half, bot, body))
        out.append('<path d="M%.1f %.1f L%.1f %.1f Q%.1f %.1f %.1f %.1f Z" fill="%s"/>' % (
            x, top, x - half * 0.45, top + (bot - top) * 0.45, x, top + (bot - top) * 0.38, x + half * 0.45, top + (bot - top) * 0.45, snow))
    return "".join(out)


def house(x, y, s, wall, roof, lit, rng):
    w, h = s, s * 0.7
    out = ['<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>' % (x, y - h, w, h, wall)]
    out.append('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="%s"/>' % (x - s * 0.12, y - h, x + w / 2, y - h - s * 0.5, x + w + s * 0.12, y - h, roof))
    out.append('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="#f4f8fc"/>' % (
        x - s * 0.12, y - h, x + w / 2, y - h - s * 0.5, x + w + s * 0.12, y - h, x + w / 2, y - h - s * 0.36))
    out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>' % (x + w * 0.68, y - h - s * 0.45, s * 0.1, s * 0.25, wall))
    for k in range(2):
        if rng.random() < 0.85:
            wx = x + w * (0.18 + k * 0.42)
            out.append('<rect x="%.1f" y="%.1f" width="%.1f" height="%.1f" fill="%s"/>' % (wx, y - h * 0.7, s * 0.2, s * 0.2, lit))
            out.append('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" opacity="0.18"/>' % (wx + s * 0.1, y - h * 0.6, s * 0.4, lit))
    return "".join(out)


def snowfall(rng, n, big):
    out = ['<g fill="#ffffff">']
    for _ in range(n):
        r = rng.uniform(1.5, big)
        out.append('<circle cx="%.0f" cy="%.0f" r="%.1f" opacity="%.2f"/>' % (rng.uniform(0, W), rng.uniform(0, H), r, rng.uniform(0.35, 0.9)))
    out.append("</g>")
    return "".join(out)


def stars(rng, n, bottom):
    out = ['<g fill="#fffbe8">']
    for _ in range(n):
        out.append('<circle cx="%.0f" cy="%.0f" r="%.1f" opacity="%.2f"/>' % (rng.uniform(0, W), rng.uniform(0, bottom), rng.uniform(1, 3.2), rng.uniform(0.3, 1)))
    out.append("</g>")
    return "".join(out)


def sky(stops):
    s = "".join('<stop offset="%.2f" stop-color="%s"/>' % st for st in stops)
    return ('<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">%s</linearGradient>'
            '<radialGradient id="glow"><stop offset="0" stop-color="#fff6d8" stop-opacity="0.55"/>'
            '<stop offset="1" stop-color="#fff6d8" stop-opacity="0"/></radialGradient></defs>'
            '<rect width="%d" height="%d" fill="url(#sky)"/>' % (s, W, H))


def moon(x, y, r):
    return ('<circle cx="%d" cy="%d" r="%d" fill="url(#glow)"/>' % (x, y, r * 4) +
            '<circle cx="%d" cy="%d" r="%d" fill="#fdf6e3"/>' % (x, y, r) +
            '<circle cx="%d" cy="%d" r="%d" fill="#e9e0c8" opacity="0.6"/>' % (x + r * 0.3, y - r * 0.2, r * 0.22))


def forest(rng, pts, count, hmin, hmax, body, snow):
    out = []
    for _ in range(count):
        x = rng.uniform(0, W)
        out.append((x, pine(x, height_at(pts, x) + 20, rng.uniform(hmin, hmax), body, snow)))
    return "".join(t for _, t in sorted(out))


def hills(rng, layers):
    out = []
    last = None
    for base, rough, fill in layers:
        d, pts = ridge(rng, base, rough)
        out.append('<path d="%s" fill="%s"/>' % (d, fill))
        last = pts
    return "".join(out), last


def alpine_village(rng):
    body = sky([(0, "#5d86b8"), (0.55, "#b9d2ea"), (1, "#eef4fa")])
    m, _ = hills(rng, [(900, 60, "#dfe9f3"), (1150, 40, "#c7d7e8")])
    peaks = []
    for cx, top, half in [(700, 420, 700), (1900, 300, 900), (3100, 480, 760)]:
        peaks.append('<path d="M%d 1400 L%d %d L%d 1400 Z" fill="#8fa8c4"/>' % (cx - half, cx, top, cx + half))
        peaks.append('<path d="M%d %d L%d %d L%d %d L%d %d L%d %d Z" fill="#f7fbff"/>' % (
            cx - half * 0.32, top + 260, cx, top, cx + half * 0.32, top + 260, cx + half * 0.1, top + 210, cx - half * 0.08, top + 270))
    g, pts = hills(rng, [(1500, 24, "#f1f6fb"), (1720, 18, "#ffffff")])
    village = "".join(house(x, height_at(pts, x + 60) + 10, rng.uniform(150, 230), rng.choice(["#8a4b32", "#a0613d", "#6e3b2b"]),
                            "#5a2a22", "#ffcf6b", rng) for x in range(400, 3400, 420))
    trees = forest(rng, pts, 14, 220, 380, "#2f5a48", "#f4f8fc")
    return body + "".join(peaks) + m + g + village + trees + snowfall(rng, 500, 7)


def moonlit_forest(rng):
    body = sky([(0, "#0b1530"), (0.6, "#1f3561"), (1, "#3d5a86")]) + stars(rng, 400, 1200) + moon(2900, 420, 150)
    h1, p1 = hills(rng, [(1300, 30, "#22385e")])
    t1 = forest(rng, p1, 40, 260, 420, "#17294a", "#7f97bf")
    h2, p2 = hills(rng, [(1700, 22, "#c4d3e8")])
    t2 = forest(rng, p2, 22, 420, 700, "#10213b", "#dbe6f5")
    return body + h1 + t1 + h2 + t2 + snowfall(rng, 450, 6)


def frozen_lake(rng):
    body = sky([(0, "#86a9d0"), (0.5, "#d5e3f1"), (1, "#f6f9fc")])
    h, p = hills(rng, [(1050, 40, "#a9bfd8"), (1200, 30, "#ffffff")])
    trees = forest(rng, p, 30, 200, 360, "#39604f", "#f4f8fc")
    lake = ('<ellipse cx="1920" cy="1750" rx="1700" ry="330" fill="#bcd6ea"/>'
            '<ellipse cx="1920" cy="1750" rx="1700" ry="330" fill="none" stroke="#ffffff" stroke-width="30"/>')
    streaks = "".join('<path d="M%d %d l%d 0" stroke="#ffffff" stroke-width="6" opacity="0.7" stroke-linecap="round"/>' % (
        rng.uniform(500, 3200), rng.uniform(1520, 1980), rng.uniform(80, 300)) for _ in range(40))
    return body + h + trees + lake + streaks + snowfall(rng, 300, 6)


def cabin_lights(rng):
    body = sky([(0, "#141c3a"), (0.55, "#3a3f6e"), (1, "#7d6f98")]) + stars(rng, 250, 900)
    h, p = hills(rng, [(1250, 30, "#3c4e7a"), (1600, 20, "#e7ecf6")])
    trees = forest(rng, p, 18, 300, 560, "#1d2f4a", "#dfe7f3")
    cabin = house(1500, 1720, 620, "#6b3b26", "#3a1e18", "#ffc866", rng)
    smoke = "".join('<circle cx="%d" cy="%d" r="%d" fill="#ffffff" opacity="0.12"/>' % (1950 + k * 40, 1050 - k * 90, 40 + k * 10) for k in range(6))
    return body + h + trees + cabin + smoke + snowfall(rng, 500, 7)


def pine_forest(rng):
    body = sky([(0, "#a7c3df"), (1, "#eef4fa")])
    out = [body]
    for base, hmin, hmax, bodyc, count in [(1050, 180, 300, "#8ea9a0", 50), (1350, 280, 460, "#5e8476", 38), (1750, 480, 800, "#2e5446", 18)]:
        h, p = hills(rng, [(base, 18, "#ffffff")])
        out.append(h + forest(rng, p, count, hmin, hmax, bodyc, "#f6f9fc"))
    return "".join(out) + snowfall(rng, 600, 8)


def northern_lights(rng):
    body = sky([(0, "#050b1e"), (0.7, "#0e2140"), (1, "#1c3b5e")]) + stars(rng, 500, 1400)
    bands = []
    for k, (col, y) in enumerate([("#4de3a4", 520), ("#5fd0e8", 700), ("#9a7ff0", 420)]):
        pts = []
        for x in range(-200, W + 400, 320):
            pts.append("%d %d" % (x, y + 160 * math.sin(x / 500.0 + k * 1.7)))
        bands.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="%d" opacity="0.35" stroke-linecap="round" stroke-linejoin="round"/>' % (
            " ".join(pts), col, 180 - k * 40))
        bands.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="%d" opacity="0.25" stroke-linecap="round" stroke-linejoin="round"/>' % (
            " ".join(pts), col, 40))
    h, p = hills(rng, [(1500, 40, "#1a2d48"), (1800, 20, "#c8d6ea")])
    trees = forest(rng, p, 20, 300, 520, "#0c1a2c", "#b9c9de")
    return body + "".join(bands) + h + trees + snowfall(rng, 200, 5)


def village_dusk(rng):
    body = sky([(0, "#33406e"), (0.5, "#b07a9c"), (0.8, "#f2b98a"), (1, "#f8dcc0")])
    h, p = hills(rng, [(1300, 30, "#6c6f9a"), (1650, 16, "#f2eef4")])
    village = "".join(house(x, height_at(p, x + 60) + 10, rng.uniform(200, 300), rng.choice(["#7a4a4a", "#5e4a6e", "#8a5a3a"]),
                            "#3b2a3a", "#ffd27a", rng) for x in range(250, 3600, 480))
    trees = forest(rng, p, 10, 300, 480, "#2a3a52", "#f2eef4")
    return body + h + village + trees + snowfall(rng, 400, 6)


def christmas_eve(rng):
    body = sky([(0, "#0a1026"), (0.7, "#1d2750"), (1, "#2e3d6e")]) + stars(rng, 450, 1300)
    star = '<path d="M3000 300 L3030 390 L3125 390 L3048 445 L3078 535 L3000 480 L2922 535 L2952 445 L2875 390 L2970 390 Z" fill="#ffe27a"/><circle cx="3000" cy="420" r="300" fill="url(#glow)"/>'
    h, p = hills(rng, [(1500, 26, "#dde6f4")])
    tree_x = 1920
    big = pine(tree_x, 1560, 900, "#1f4a3a", "#eef3fa")
    lights = "".join('<circle cx="%.0f" cy="%.0f" r="14" fill="%s"/>' % (
        tree_x + rng.uniform(-1, 1) * (y - 700) * 0.42, y, rng.choice(["#ff5a5a", "#ffd35a", "#6ad1ff", "#9bf07a"]))
        for y in [rng.uniform(760, 1480) for _ in range(60)])
    topper = '<path d="M1920 610 L1940 655 L1990 655 L1950 685 L1965 735 L1920 705 L1875 735 L1890 685 L1850 655 L1900 655 Z" fill="#ffe27a"/>'
    trees = forest(rng, p, 16, 250, 420, "#14283c", "#dde6f4")
    return body + star + h + trees + big + lights + topper + snowfall(rng, 500, 7)


WALLPAPERS = [
    ("01", alpine_village), ("02", moonlit_forest), ("03", frozen_lake), ("04", cabin_lights),
    ("05", pine_forest), ("06", northern_lights), ("07", village_dusk), ("08", christmas_eve),
]


def main(argv):
    names = ["winter_wallpaper_" + number for number, _ in WALLPAPERS]
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(names))
        return 0
    if len(argv) != 3 or argv[1] != "--out":
        print("usage: wallpapers.py --list | --out FOLDER", file=sys.stderr)
        return 2
    out = argv[2]
    os.makedirs(out, exist_ok=True)
    for number, draw in WALLPAPERS:
        rng = random.Random("winter_wallpaper_" + number)
        svg = '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n' % (W, H, W, H, draw(rng))
        path = os.path.join(out, "winter_wallpaper_%s.svg" % number)
        with open(path + ".tmp", "w") as f:
            f.write(svg)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Draws the sleigh's frames: a red sleigh with a sack of presents and its driver, drawn by two
reindeer at a gallop, facing +x; 600 x 200 px (300 pt wide at 2x).

winter_sky_sleigh_run_00..19 is one gallop stride; winter_sky_sleigh_snap_00..49 keeps galloping
while the driver lifts the reins and snaps them (a wave runs down the reins to the harness).

  sleigh.py --list | --out DIR
"""
import math
import os
import sys

W, H = 600, 200
RUN, SNAP = 20, 50


def f(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def pt(p):
    return f"{f(p[0])} {f(p[1])}"


def along(p, angle, length):
    # angle in degrees from straight down, + towards +x
    return (p[0] + math.sin(math.radians(angle)) * length, p[1] + math.cos(math.radians(angle)) * length)


DEFS = '''<defs>
<filter id="halo" x="-5%" y="-10%" width="110%" height="120%">
<feMorphology in="SourceAlpha" operator="dilate" radius="1.6" result="grown"/>
<feFlood flood-color="#ffffff" flood-opacity="0.7"/>
<feComposite in2="grown" operator="in" result="rim"/>
<feMerge><feMergeNode in="rim"/><feMergeNode in="SourceGraphic"/></feMerge>
</filter>
<linearGradient id="body" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ef3b45"/><stop offset="0.6" stop-color="#c0151f"/><stop offset="1" stop-color="#7e0a12"/></linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff0a0"/><stop offset="1" stop-color="#c98a12"/></linearGradient>
<linearGradient id="coat" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ee3340"/><stop offset="1" stop-color="#9a0f18"/></linearGradient>
<linearGradient id="fur" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#b67a46"/><stop offset="1" stop-color="#7a4a22"/></linearGradient>
<linearGradient id="fur2" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#a36a3a"/><stop offset="1" stop-color="#6a3e1a"/></linearGradient>
<linearGradient id="sack" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#c9a577"/><stop offset="1" stop-color="#7e5a30"/></linearGradient>
<radialGradient id="white" cx="0.4" cy="0.3" r="0.8"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#d3dae6"/></radialGradient>
</defs>'''


def stroke2(d, colour, line, width):
    return (f'<path d="{d}" fill="none" stroke="{line}" stroke-width="{f(width + 3)}" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{f(width)}" stroke-linecap="round" stroke-linejoin="round"/>')


def leg(hip, a1, a2, l1, l2, colour, line, width=7):
    k = along(hip, a1, l1)
    h = along(k, a2, l2)
    out = stroke2(f"M{pt(hip)} L{pt(k)} L{pt(h)}", colour, line, width)
    out += f'<ellipse cx="{f(h[0] + 1)}" cy="{f(h[1])}" rx="4.5" ry="3.5" fill="#2b1a10"/>'
    return out


def reindeer(x, y, phase, coat, harness_bells):
    """A reindeer leaping to the right; (x, y) is the middle of its back. phase 0..1 is the stride."""
    a = 2 * math.pi * phase
    g = math.sin(a)
    lift = 4 * math.cos(2 * a)
    y = y - lift
    pitch = 5 * g
    line = "#3a200c"
    out = f'<g transform="rotate({f(-pitch)} {f(x)} {f(y + 14)})">'
    # far legs first, darker
    out += leg((x + 30, y + 18), 40 + 50 * g, -10 + 60 * g, 20, 22, "#5a3416", line)
    out += leg((x - 28, y + 18), -30 - 45 * g, 10 - 40 * g, 20, 22, "#5a3416", line)
    # tail
    out += f'<path d="M{f(x - 40)} {f(y + 2)} q-12 -8 -10 -14 q8 2 12 10 Z" fill="#f3e8d8" stroke="{line}" stroke-width="1.5"/>'
    # body
    out += (f'<path d="M{f(x - 42)} {f(y + 6)} C{f(x - 40)} {f(y - 8)} {f(x + 30)} {f(y - 10)} {f(x + 42)} {f(y + 2)} '
            f'C{f(x + 48)} {f(y + 20)} {f(x + 30)} {f(y + 28)} {f(x)} {f(y + 28)} C{f(x - 30)} {f(y + 28)} {f(x - 46)} {f(y + 22)} {f(x - 42)} {f(y + 6)} Z" '
            f'fill="url(#{coat})" stroke="{line}" stroke-width="2"/>')
    out += f'<path d="M{f(x - 26)} {f(y + 24)} Q{f(x)} {f(y + 31)} {f(x + 28)} {f(y + 22)}" stroke="#e9d2b0" stroke-width="5" fill="none" stroke-linecap="round" opacity="0.8"/>'
    # neck and head
    nx, ny = x + 40, y + 2
    hx, hy = x + 62, y - 30
    out += (f'<path d="M{f(nx - 12)} {f(ny - 4)} L{f(hx - 8)} {f(hy + 4)} L{f(hx + 6)} {f(hy + 10)} L{f(nx + 8)} {f(ny + 10)} Z" '
            f'fill="url(#{coat})" stroke="{line}" stroke-width="2" stroke-linejoin="round"/>')
    # antlers
    ax, ay = hx - 4, hy - 10
    antler = (f"M{f(ax)} {f(ay)} q-4 -14 -14 -22 M{f(ax - 7)} {f(ay - 10)} q-10 -2 -14 -10 "
              f"M{f(ax - 11)} {f(ay - 17)} q2 -8 -2 -14 M{f(ax + 4)} {f(ay)} q0 -14 8 -22 M{f(ax + 6)} {f(ay - 12)} q8 -2 12 -8")
    out += stroke2(antler, "#e2c08a", "#6a4620", 3.2)
    out += (f'<ellipse cx="{f(hx + 4)}" cy="{f(hy)}" rx="14" ry="10" transform="rotate(18 {f(hx + 4)} {f(hy)})" '
            f'fill="url(#{coat})" stroke="{line}" stroke-width="2"/>')
    out += f'<ellipse cx="{f(hx + 16)}" cy="{f(hy + 5)}" rx="5" ry="4" fill="#2b1a10"/>'
    out += f'<path d="M{f(hx - 6)} {f(hy - 6)} q-10 -4 -14 2 q8 4 14 2 Z" fill="#c08a58" stroke="{line}" stroke-width="1.5"/>'
    out += f'<circle cx="{f(hx + 4)}" cy="{f(hy - 3)}" r="2.4" fill="#1a0e06"/><circle cx="{f(hx + 4.8)}" cy="{f(hy - 3.8)}" r="0.8" fill="#fff"/>'
    # harness: a red strap with gold bells
    out += f'<path d="M{f(nx - 6)} {f(ny - 6)} Q{f(nx + 2)} {f(ny + 8)} {f(nx + 6)} {f(ny + 12)}" stroke="#c0151f" stroke-width="6" fill="none"/>'
    out += f'<path d="M{f(x - 40)} {f(y + 8)} L{f(x + 36)} {f(y + 6)}" stroke="#c0151f" stroke-width="5" fill="none"/>'
    for b in range(harness_bells):
        bx = nx - 3 + b * 4.5
        by = ny + 2 + b * 5
        out += f'<circle cx="{f(bx)}" cy="{f(by)}" r="3.2" fill="url(#gold)" stroke="#8a5a08" stroke-width="1"/>'
    # near legs
    out += leg((x + 30, y + 20), 60 + 50 * g, 0 + 60 * g, 21, 22, "#8a5428", line)
    out += leg((x - 26, y + 20), -40 - 45 * g, 0 - 40 * g, 21, 22, "#8a5428", line)
    out += '</g>'
    return out, (nx + 2, ny + 4)


def sleigh_body():
    out = ""
    # runners
    out += stroke2("M30 182 L250 182 Q282 182 276 152 Q272 140 262 144", "url(#gold)", "#7a5208", 5)
    out += stroke2("M70 160 L70 182 M200 160 L200 182", "url(#gold)", "#7a5208", 4)
    # sack of presents at the back, with a box peeking out
    out += ('<path d="M40 112 C30 70 60 40 92 48 C120 54 130 86 118 112 Z" fill="url(#sack)" stroke="#4a3216" stroke-width="2.5"/>'
            '<path d="M58 58 Q70 52 82 56" stroke="#f0d8a8" stroke-width="3" fill="none" opacity="0.6"/>'
            '<rect x="84" y="50" width="26" height="22" rx="3" fill="#2f9c4a" stroke="#0e3b1b" stroke-width="2" transform="rotate(12 97 61)"/>'
            '<rect x="94" y="49" width="6" height="24" fill="#f2c14a" transform="rotate(12 97 61)"/>')
    return out


def sleigh_front():
    # the sleigh's red shell with its curled front and gold trim, drawn over the driver's legs
    return ('<path d="M22 104 L22 160 Q24 168 40 168 L206 168 Q232 168 244 146 Q252 126 240 112 Q226 100 214 112 '
            'Q208 122 198 124 L160 124 L150 104 Z" fill="url(#body)" stroke="#5e0910" stroke-width="3" stroke-linejoin="round"/>'
            '<path d="M30 112 L146 112" stroke="#ff8a90" stroke-width="3" opacity="0.45" stroke-linecap="round"/>'
            '<path d="M24 150 L232 150" stroke="url(#gold)" stroke-width="5"/>'
            '<path d="M224 120 q10 -8 16 2 q4 10 -6 14" stroke="url(#gold)" stroke-width="4" fill="none" stroke-linecap="round"/>'
            '<path d="M40 130 q20 -10 40 0 t40 0 t40 0" stroke="url(#gold)" stroke-width="3" fill="none" stroke-linecap="round"/>')


def driver(lift):
    """The driver sitting behind the shell; lift 0..1 raises his hands with the reins."""
    out = ""
    # body
    out += ('<path d="M142 126 C138 92 150 72 172 72 C194 72 204 92 200 126 Z" fill="url(#coat)" stroke="#5e0910" stroke-width="2.5"/>'
            '<rect x="146" y="112" width="52" height="8" fill="#241810"/><rect x="166" y="110" width="12" height="12" rx="2" fill="none" stroke="#f2c14a" stroke-width="2.5"/>'
            '<path d="M171 74 L171 112" stroke="#f3f5fa" stroke-width="6"/>')
    # head: face, beard, hat
    out += ('<circle cx="178" cy="56" r="15" fill="#f4bf9a" stroke="#a8644a" stroke-width="1.8"/>'
            '<path d="M164 56 C162 80 176 92 186 88 C196 84 198 70 194 58 C188 64 176 66 164 56 Z" fill="url(#white)" stroke="#9aa6b8" stroke-width="1.5"/>'
            '<circle cx="187" cy="53" r="2.2" fill="#1a0e06"/><ellipse cx="192" cy="59" rx="4" ry="3.2" fill="#f0a888" stroke="#a8644a" stroke-width="1"/>'
            '<path d="M162 48 C164 24 186 18 196 30 C200 34 200 40 196 44 Z" fill="url(#coat)" stroke="#5e0910" stroke-width="2"/>'
            '<path d="M166 30 C158 26 150 32 150 40" stroke="#c0151f" stroke-width="7" fill="none" stroke-linecap="round"/>'
            '<circle cx="149" cy="42" r="6" fill="url(#white)" stroke="#9aa6b8" stroke-width="1.2"/>'
            '<rect x="160" y="42" width="38" height="9" rx="4.5" fill="url(#white)" stroke="#9aa6b8" stroke-width="1.2" transform="rotate(8 179 46)"/>')
    # arm holding the reins
    sh = (186, 84)
    hand = (212 + 6 * lift, 104 - 26 * lift)
    elbow = (200, 104 - 6 * lift)
    out += stroke2(f"M{pt(sh)} L{pt(elbow)} L{pt(hand)}", "#d8202c", "#5e0910", 10)
    out += f'<circle cx="{f(hand[0])}" cy="{f(hand[1])}" r="6" fill="#241810"/>'
    return out, hand


def reins(hand, harness, snap):
    """Reins from the hand to the harness; `snap` is where the wave has run to (None: slack)."""
    (x0, y0), (x1, y1) = hand, harness
    pts = []
    for i in range(41):
        t = i / 40
        x = x0 + (x1 - x0) * t
        y = y0 + (y1 - y0) * t + 16 * math.sin(math.pi * t)
        if snap is not None:
            y -= 14 * math.exp(-((t - snap) / 0.12) ** 2) * math.sin(2 * math.pi * (t - snap) / 0.25 + math.pi / 2)
        pts.append((x, y))
    d = "M" + " L".join(pt(p) for p in pts)
    return f'<path d="{d}" stroke="#5a3416" stroke-width="2.6" fill="none" stroke-linecap="round"/>'


def frame(run_phase, lift, snap):
    back_deer, _ = reindeer(350, 96, run_phase + 0.5, "fur2", 2)
    lead_deer, harness = reindeer(500, 90, run_phase, "fur", 3)
    parts = [sleigh_body()]
    body, hand = driver(lift)
    parts += [body, sleigh_front(), back_deer, lead_deer]
    # traces joining the deer to the sleigh
    parts.append('<path d="M240 124 L316 110 M390 108 L466 100" stroke="#5a3416" stroke-width="3" fill="none"/>')
    parts.append(reins(hand, harness, snap))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'{DEFS}<g filter="url(#halo)">{"".join(parts)}</g></svg>\n')


def pictures():
    for i in range(RUN):
        yield f"winter_sky_sleigh_run_{i:02d}", (i / RUN, 0.0, None)
    for i in range(SNAP):
        t = i / SNAP
        # Lift over the first third, snap, then the wave runs down the reins and the hands settle.
        lift = math.sin(math.pi * min(1.0, t / 0.6)) if t < 0.6 else 0.0
        snap = (t - 0.3) / 0.6 if 0.3 <= t <= 0.9 else None
        yield f"winter_sky_sleigh_snap_{i:02d}", ((i % RUN) / RUN, lift, snap)


def main(argv):
    if argv[1:] == ["--list"]:
        for name, _ in pictures():
            print(name)
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        os.makedirs(argv[2], exist_ok=True)
        for name, args in pictures():
            path = os.path.join(argv[2], name + ".svg")
            data = frame(*args)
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

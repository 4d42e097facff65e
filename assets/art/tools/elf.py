#!/usr/bin/env python3
"""Poses the elf's rig for every frame of every clip and writes one SVG a frame.

The sprite is 118 x 194 px (59 x 97 pt at 2x), facing +x, standing with its feet on (59, 159.25),
the foot point (0.5, 0.1791) measured up from the bottom. Standard library only; the same rig and
clip table always give the same files.

  elf.py --list        the picture names, one a line
  elf.py --out DIR     writes DIR/<name>.svg for every frame
"""
import math
import os
import sys

W, H = 118, 194
FOOT_X, FOOT_Y = 59.0, H - 0.1791 * H
THIGH, SHIN, UPPER, FORE = 19.0, 19.0, 14.0, 13.0
TORSO, NECK, HEAD_R = 32.0, 6.0, 14.5

# part, frames; the controller's clip table
CLIPS = [("idle", 24), ("run", 12), ("jump", 10), ("air", 12), ("fall", 12), ("land", 12),
         ("climb", 24), ("turn", 10), ("wave", 46), ("sit", 20), ("throw", 20), ("rope", 24),
         ("swing", 24)]

TUNIC, TUNIC_LIGHT, TUNIC_DARK, TUNIC_LINE = "#2f9c4a", "#4cc066", "#1c6b31", "#0e3b1b"
TROUSER, TROUSER_LINE = "#166e30", "#0a3016"
HAT, HAT_DARK, HAT_LINE = "#d6222c", "#9a0f18", "#5e0910"
FUR, FUR_LINE = "#f6f7fa", "#9aa6b8"
SKIN, SKIN_SHADE, SKIN_LINE = "#ffd2b0", "#f0a888", "#a8644a"
BOOT, BOOT_LINE = "#6b3d1e", "#2e180a"
BELT, BUCKLE = "#2a1c12", "#f2c14a"


def rad(d):
    return math.radians(d)


def along(p, angle, length):
    """The point `length` from p in the direction `angle` degrees from straight down, + towards +x."""
    return (p[0] + math.sin(rad(angle)) * length, p[1] + math.cos(rad(angle)) * length)


def f(v):
    return f"{v:.2f}".rstrip("0").rstrip(".")


def pt(p):
    return f"{f(p[0])} {f(p[1])}"


def lerp(a, b, t):
    return a + (b - a) * t


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


class Pose:
    def __init__(self, **kw):
        self.hip = (FOOT_X, FOOT_Y - THIGH - SHIN + 1)
        self.lean = 0.0            # torso, degrees from upright, + towards +x
        self.legs = [(-4, 4), (4, 4)]   # (thigh, knee bend) back leg first
        self.arms = [(-8, 20), (8, 20)]  # (upper, elbow bend) back arm first
        self.tilt = 0.0            # head against the torso
        self.hat = 0.0             # hat tip swing, degrees
        self.front = 0.0           # 0 profile, 1 facing the viewer
        self.blink = False
        self.mouth = "smile"       # smile, open, o
        self.spread = 0.0          # how far apart the legs stand when seen from the front
        self.toes = 0.0            # boot angle
        self.grip = [False, False]  # hands closed round something
        self.__dict__.update(kw)


def limb(points, colour, line, width):
    d = "M" + " L".join(pt(p) for p in points)
    return (f'<path d="{d}" fill="none" stroke="{line}" stroke-width="{f(width + 3)}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{f(width)}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def boot(at, angle, facing_front):
    if facing_front:
        return (f'<g transform="translate({pt(at)}) rotate({f(angle)})">'
                f'<ellipse cx="0" cy="2" rx="6.5" ry="5" fill="{BOOT}" stroke="{BOOT_LINE}" stroke-width="1.5"/>'
                f'<ellipse cx="-1.5" cy="0.5" rx="2.5" ry="1.5" fill="#a66a3c" opacity="0.7"/></g>')
    return (f'<g transform="translate({pt(at)}) rotate({f(angle)})">'
            f'<path d="M-6 -4 L4 -4 C9 -4 12 -2 14 -6 C17 -8 18 -3 15 0 C12 4 6 5 -2 5 C-6 5 -8 3 -7 -1 Z" '
            f'fill="{BOOT}" stroke="{BOOT_LINE}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<circle cx="16.5" cy="-6" r="1.8" fill="{BUCKLE}" stroke="{BOOT_LINE}" stroke-width="0.8"/>'
            f'<path d="M-4 -2 L6 -2" stroke="#a66a3c" stroke-width="1.5" stroke-linecap="round" opacity="0.7"/></g>')


def leg(pose, i):
    thigh, knee = pose.legs[i]
    side = (-1 if i == 0 else 1) * pose.spread
    hip = (pose.hip[0] + side, pose.hip[1])
    k = along(hip, thigh, THIGH)
    a = along(k, thigh - knee, SHIN)
    out = limb([hip, k, a], TROUSER, TROUSER_LINE, 10)
    return out + boot(a, pose.toes if pose.front < 0.5 else 0, pose.front >= 0.5)


def shoulder_point(pose):
    return along(pose.hip, 180 + pose.lean, TORSO - 4)


def arm(pose, i):
    upper, bend = pose.arms[i]
    s = shoulder_point(pose)
    side = (-1 if i == 0 else 1) * 13 * pose.front
    s = (s[0] + side, s[1])
    e = along(s, upper, UPPER)
    h = along(e, upper + bend, FORE)
    cuff = along(e, upper + bend, FORE - 3)
    out = limb([s, e, cuff], TUNIC, TUNIC_LINE, 8.5)
    out += limb([cuff, along(e, upper + bend, FORE - 2.2)], FUR, FUR_LINE, 8.5)
    r = 4.2 if pose.grip[i] else 4.6
    out += f'<circle cx="{f(h[0])}" cy="{f(h[1])}" r="{r}" fill="{SKIN}" stroke="{SKIN_LINE}" stroke-width="1.3"/>'
    return out


def torso(pose):
    # Drawn upright at the hip, then turned by the lean.
    w = lerp(1.0, 1.12, pose.front)
    hem = 19 * w
    top = 11.5 * w
    zig = "".join(f" L{f(x)} {f(6 if k % 2 == 0 else 1.5)}" for k, x in
                  enumerate([hem - 6.5 * j for j in range(1, int(2 * hem / 6.5) + 1)]))
    body = (f'M{f(-top)} {f(-TORSO)} C{f(-top - 4)} {f(-TORSO + 10)} {f(-hem)} {f(-8)} {f(-hem)} 1 '
            f'L{f(-hem + 3)} 6 L{f(hem - 3)} 6 L{f(hem)} 1 C{f(hem)} -8 {f(top + 4)} {f(-TORSO + 10)} {f(top)} {f(-TORSO)} Z')
    hem_path = f'M{f(-hem)} 0' + "".join(
        f" L{f(-hem + 3.25 + 6.5 * j)} {f(7 if j % 2 == 0 else 2)}" for j in range(int(2 * hem / 6.5))) + f' L{f(hem)} 0 Z'
    out = f'<g transform="translate({pt(pose.hip)}) rotate({f(-pose.lean)})">'
    out += (f'<path d="{body}" fill="url(#tunic)" stroke="{TUNIC_LINE}" stroke-width="1.8" stroke-linejoin="round"/>')
    out += f'<path d="{hem_path}" fill="{TUNIC_LIGHT}" stroke="{TUNIC_LINE}" stroke-width="1.4" stroke-linejoin="round"/>'
    out += (f'<rect x="{f(-hem + 1)}" y="-12" width="{f(2 * hem - 2)}" height="5" rx="1.5" fill="{BELT}"/>'
            f'<rect x="{f(lerp(4, -3.5, pose.front))}" y="-13" width="7" height="7" rx="1.5" fill="none" '
            f'stroke="{BUCKLE}" stroke-width="2"/>')
    out += (f'<path d="M{f(-top - 1)} {f(-TORSO + 1)} Q0 {f(-TORSO + 8)} {f(top + 1)} {f(-TORSO + 1)}" '
            f'fill="none" stroke="{HAT}" stroke-width="4" stroke-linecap="round"/>')
    out += (f'<path d="M{f(-top + 3)} {f(-TORSO + 8)} C{f(-hem + 5)} -14 {f(-hem + 4)} -6 {f(-hem + 5)} -2" '
            f'fill="none" stroke="#7fe095" stroke-width="2.5" stroke-linecap="round" opacity="0.45"/>')
    out += '</g>'
    return out


def head(pose):
    s = along(pose.hip, 180 + pose.lean, TORSO)
    n = along(s, 180 + pose.lean + pose.tilt * 0.5, NECK + HEAD_R - 3)
    fr = pose.front
    out = f'<g transform="translate({pt(n)}) rotate({f(-(pose.lean + pose.tilt))})">'
    # Pointed ears: one at the back in profile, two at the sides from the front.
    def ear(x, sign):
        tip = (x + sign * 9, -8)
        return (f'<path d="M{f(x)} -4 L{pt(tip)} L{f(x + sign * 1)} 4 Z" fill="{SKIN}" stroke="{SKIN_LINE}" '
                f'stroke-width="1.3" stroke-linejoin="round"/>')
    if fr < 0.5:
        out += ear(lerp(-4, -13, fr * 2), -1)
    else:
        out += ear(-13, -1) + ear(13, 1)
    out += (f'<circle cx="0" cy="0" r="{HEAD_R}" fill="url(#skin)" stroke="{SKIN_LINE}" stroke-width="1.5"/>')
    xc = lerp(6.5, 0, fr)
    eyes = [xc + 1.5 * (1 - fr)] if fr < 0.3 else [xc - 5.5 * fr, xc + 5.5 * fr]
    for ex in eyes:
        if pose.blink:
            out += f'<path d="M{f(ex - 2.2)} 0 Q{f(ex)} 1.6 {f(ex + 2.2)} 0" stroke="#2a1a14" stroke-width="1.4" fill="none" stroke-linecap="round"/>'
        else:
            out += (f'<ellipse cx="{f(ex)}" cy="0" rx="2" ry="2.7" fill="#2a1a14"/>'
                    f'<circle cx="{f(ex + 0.7)}" cy="-1" r="0.8" fill="#ffffff"/>')
    cheek = [xc - 2 + 3 * (1 - fr)] if fr < 0.3 else [xc - 8.5 * fr, xc + 8.5 * fr]
    for cx in cheek:
        out += f'<ellipse cx="{f(cx)}" cy="5" rx="3.2" ry="2.2" fill="#ff8c8c" opacity="0.55"/>'
    nose = lerp(13.5, 0, fr)
    out += f'<ellipse cx="{f(nose)}" cy="3" rx="3" ry="2.6" fill="{SKIN_SHADE}" stroke="{SKIN_LINE}" stroke-width="1"/>'
    mx = lerp(8, 0, fr)
    if pose.mouth == "open":
        out += f'<path d="M{f(mx - 3)} 8 Q{f(mx)} 13 {f(mx + 3)} 8 Z" fill="#8a2a2a" stroke="#5a1a1a" stroke-width="0.8"/>'
    elif pose.mouth == "o":
        out += f'<ellipse cx="{f(mx)}" cy="9.5" rx="1.8" ry="2.2" fill="#8a2a2a"/>'
    else:
        out += f'<path d="M{f(mx - 3)} 8.5 Q{f(mx)} 11.5 {f(mx + 3)} 8.5" stroke="#8a3a2a" stroke-width="1.3" fill="none" stroke-linecap="round"/>'
    # The hat: a felt cone whose tip flops behind and swings, on a white fur band.
    sway = pose.hat
    tip = (lerp(-22, 9, fr) - sway * 0.4, lerp(-26, -38, fr) + abs(sway) * 0.1)
    top = (lerp(2, 6, fr), lerp(-44, -46, fr))
    mid = (lerp(-9, -4, fr), -25)
    out += (f'<path d="M-15 -8 Q-15 -22 {pt(tip)} Q{pt(top)} 15 -8 Z" fill="url(#felt)" stroke="{HAT_LINE}" '
            f'stroke-width="1.6" stroke-linejoin="round"/>')
    out += (f'<path d="M-8 -13 Q{f(mid[0])} {f(mid[1])} {f(lerp(-4, 2, fr))} -30" fill="none" '
            f'stroke="#ff8a8a" stroke-width="2.2" stroke-linecap="round" opacity="0.5"/>')
    out += f'<circle cx="{f(tip[0])}" cy="{f(tip[1])}" r="5.2" fill="url(#fur)" stroke="{FUR_LINE}" stroke-width="1.2"/>'
    out += f'<rect x="-16.5" y="-12" width="33" height="8" rx="4" fill="url(#fur)" stroke="{FUR_LINE}" stroke-width="1.2"/>'
    out += '</g>'
    return out


DEFS = f'''<defs>
<filter id="halo" x="-15%" y="-15%" width="130%" height="130%">
<feMorphology in="SourceAlpha" operator="dilate" radius="1.4" result="grown"/>
<feFlood flood-color="#ffffff" flood-opacity="0.7"/>
<feComposite in2="grown" operator="in" result="rim"/>
<feMerge><feMergeNode in="rim"/><feMergeNode in="SourceGraphic"/></feMerge>
</filter>
<linearGradient id="tunic" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{TUNIC_LIGHT}"/><stop offset="0.5" stop-color="{TUNIC}"/><stop offset="1" stop-color="{TUNIC_DARK}"/></linearGradient>
<linearGradient id="felt" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ef3a44"/><stop offset="1" stop-color="{HAT_DARK}"/></linearGradient>
<radialGradient id="skin" cx="0.6" cy="0.35" r="0.75"><stop offset="0" stop-color="#ffe4cc"/><stop offset="0.7" stop-color="{SKIN}"/><stop offset="1" stop-color="{SKIN_SHADE}"/></radialGradient>
<radialGradient id="fur" cx="0.4" cy="0.3" r="0.8"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#d3dae6"/></radialGradient>
</defs>'''


def render(pose, extra_back="", extra_front=""):
    parts = [extra_back]
    if pose.front >= 0.5:
        parts += [leg(pose, 0), leg(pose, 1), arm(pose, 0), arm(pose, 1), torso(pose), head(pose)]
        if getattr(pose, "hang", None):
            parts.append(arm(pose, 1))
    else:
        parts += [arm(pose, 0), leg(pose, 0), torso(pose), leg(pose, 1), head(pose), arm(pose, 1)]
    parts.append(extra_front)
    body = "".join(parts)
    if getattr(pose, "mirror", False):
        body = f'<g transform="translate({W} 0) scale(-1 1)">{body}</g>'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'{DEFS}<g filter="url(#halo)">{body}</g></svg>\n')


def standing_hip(legs):
    """Hip height that keeps the lower foot on the ground line."""
    lowest = 0
    for thigh, knee in legs:
        k = along((0, 0), thigh, THIGH)
        a = along(k, thigh - knee, SHIN)
        lowest = max(lowest, a[1])
    return FOOT_Y - lowest - 4


def pose_for(clip, i, n):
    t = i / n
    s = math.sin(2 * math.pi * t)
    c = math.cos(2 * math.pi * t)
    p = Pose()
    if clip == "idle":
        p.lean = 1.5 * s
        p.legs = [(-5, 3), (5, 3)]
        p.arms = [(-10 - 3 * s, 18), (10 + 3 * s, 22)]
        p.hat = 6 * s
        p.hip = (FOOT_X, standing_hip(p.legs) + 1.2 * (1 + c) / 2)
        p.blink = i in (9, 10)
        p.tilt = 3 * math.sin(2 * math.pi * t + 1)
    elif clip == "run":
        # A stride each half cycle: the legs pass, knees fold on the swing, arms counter-swing.
        a = 2 * math.pi * t
        back = (38 * math.sin(a), 10 + 40 * max(0, math.sin(a + math.pi / 2)))
        front = (38 * math.sin(a + math.pi), 10 + 40 * max(0, math.sin(a + 3 * math.pi / 2)))
        p.legs = [back, front]
        p.arms = [(-40 * math.sin(a + math.pi), 60), (-40 * math.sin(a), 60)]
        p.lean = 12
        p.hat = -18 + 8 * math.sin(2 * a)
        p.hip = (FOOT_X, standing_hip(p.legs) - 3 * abs(math.cos(a)))
        p.toes = 10 * math.sin(a)
        p.mouth = "open"
    elif clip == "jump":
        # Crouch and spring: down over the first half, stretched up over the second.
        if t < 0.5:
            k = smooth(t / 0.5)
            p.legs = [(lerp(-4, 40, k), lerp(4, 85, k)), (lerp(4, 46, k), lerp(4, 90, k))]
            p.arms = [(lerp(-8, -50, k), 20), (lerp(8, -40, k), 25)]
            p.lean = lerp(0, 22, k)
        else:
            k = smooth((t - 0.5) / 0.5)
            p.legs = [(lerp(40, -12, k), lerp(85, 5, k)), (lerp(46, -6, k), lerp(90, 10, k))]
            p.arms = [(lerp(-50, 160, k), 20), (lerp(-40, 150, k), 25)]
            p.lean = lerp(22, 4, k)
            p.toes = lerp(0, 35, k)
        p.hip = (FOOT_X, standing_hip(p.legs))
        p.hat = -10 * t
        p.mouth = "o" if t > 0.5 else "smile"
    elif clip == "air":
        p.legs = [(10 + 6 * s, 70), (40 + 6 * s, 85)]
        p.arms = [(140 + 12 * s, 20), (120 - 12 * s, 25)]
        p.lean = 6
        p.hat = -20 + 5 * s
        p.hip = (FOOT_X, FOOT_Y - 34)
        p.mouth = "open"
        p.toes = 20
    elif clip == "fall":
        p.legs = [(-10 + 14 * s, 25 + 10 * c), (20 - 14 * s, 35 - 10 * c)]
        p.arms = [(150 + 25 * s, 15), (-150 + 25 * c, 15)]
        p.lean = -4
        p.hat = 25 + 10 * s
        p.hip = (FOOT_X, FOOT_Y - 36)
        p.mouth = "o"
        p.toes = -10
    elif clip == "land":
        # Touch down, sink into the knees, then straighten up again.
        # Deepest a third of the way in; no two frames alike.
        k = math.sin(math.pi * ((i + 1) / (n + 1)) ** 0.7)
        p.legs = [(lerp(-4, 42, k), lerp(4, 88, k)), (lerp(4, 48, k), lerp(4, 92, k))]
        p.arms = [(lerp(-8, 60, k), lerp(20, 40, k)), (lerp(8, 70, k), lerp(20, 40, k))]
        p.lean = lerp(0, 24, k)
        p.hat = lerp(0, 20, k)
        p.hip = (FOOT_X, standing_hip(p.legs))
        p.mouth = "open" if k > 0.5 else "smile"
    elif clip == "climb":
        # Facing the wall: hands reach up in turn, the opposite foot steps up.
        a = 2 * math.pi * t
        p.arms = [(128 + 22 * math.sin(a), 20 + 25 * max(0, -math.sin(a))),
                  (128 - 22 * math.sin(a), 20 + 25 * max(0, math.sin(a)))]
        p.legs = [(20 - 30 * math.sin(a), 30 + 50 * max(0, -math.sin(a))),
                  (20 + 30 * math.sin(a), 30 + 50 * max(0, math.sin(a)))]
        p.lean = 8
        p.tilt = -10
        p.hat = -12 + 6 * math.sin(2 * a)
        p.hip = (FOOT_X + 4, FOOT_Y - 40 + 2 * math.cos(2 * a))
        p.toes = 30
        p.grip = [True, True]
    elif clip == "turn":
        # From the side to the front over five frames, then on round to the other side.
        if i <= 4:
            fr = i / 4
            p.mirror = False
        else:
            fr = 1 - (i - 4) / 5
            p.mirror = True
        p.front = fr
        p.spread = 7 * fr
        p.legs = [(-5 * (1 - fr), 3), (5 * (1 - fr), 3)]
        p.arms = [(-10, 18), (10, 22)] if fr < 0.5 else [(-14, -14), (14, 14)]
        p.hip = (FOOT_X, standing_hip(p.legs))
    elif clip == "wave":
        # Turns to the viewer and waves, the right arm up beside the head, waving from the elbow.
        w = math.sin(2 * math.pi * t * 4)
        ramp = smooth(min(1.0, t / 0.1, (1 - t) / 0.1))
        p.front = ramp
        p.spread = 7 * ramp
        p.legs = [(-5 * (1 - ramp), 3), (5 * (1 - ramp), 3)]
        p.arms = [(lerp(-10, -14, ramp), lerp(18, -14, ramp)), (lerp(10, 135, ramp), lerp(20, 25 + 25 * w, ramp))]
        p.tilt = -5 * ramp * (1 + w) / 2
        p.hat = 6 * w * ramp
        p.hip = (FOOT_X, standing_hip(p.legs))
        p.mouth = "open" if ramp > 0.5 else "smile"
    elif clip == "sit":
        # Facing the viewer, seated on the ledge with the legs dangling and swinging.
        p.front = 1
        p.spread = 6
        p.hip = (FOOT_X, FOOT_Y - 2)
        p.legs = [(0, 0), (0, 0)]
        p.sitting = True
        p.arms = [(-28, -20), (28, 20)]
        p.hat = 8 * s
        p.tilt = 4 * s
        p.blink = i in (13,)
        p.swing = s
    elif clip == "throw":
        # Wind up with the arm back, throw over the shoulder, follow through.
        if t < 0.4:
            k = smooth(t / 0.4)
            a = lerp(10, -150, k)
            p.lean = lerp(0, -10, k)
        elif t < 0.6:
            k = smooth((t - 0.4) / 0.2)
            a = lerp(-150, 80, k)
            p.lean = lerp(-10, 16, k)
        else:
            k = smooth((t - 0.6) / 0.4)
            a = lerp(80, 10, k)
            p.lean = lerp(16, 0, k)
        p.arms = [(-a * 0.3 + 10, 20), (a, 30)]
        p.legs = [(-14, 6), (16, 6)]
        p.hip = (FOOT_X, standing_hip(p.legs))
        p.hat = -p.lean
        p.mouth = "open" if 0.35 < t < 0.7 else "smile"
    elif clip == "rope":
        # Hand over hand up a rope at x = 0.6 of the sprite, legs wrapped round it.
        a = 2 * math.pi * t
        rope_x = 0.6 * W
        p.hip = (rope_x - 7, FOOT_Y - 44 + 2 * math.sin(2 * a))
        p.lean = 4
        p.tilt = -12
        p.legs = [(35 + 10 * math.sin(a), 70), (45 - 10 * math.sin(a), 80)]
        s0 = shoulder_point(p)
        # Each hand grips the rope in turn, high and then low as the body climbs past it.
        p.grips = [(rope_x, s0[1] - 16 - 8 * math.sin(a)), (rope_x, s0[1] - 16 + 8 * math.sin(a))]
        p.grip = [True, True]
        p.hat = -10
        p.toes = 40
    elif clip == "swing":
        # Hanging by one hand at (0.569, 0.768), seen from the front: the body swings under it
        # like a pendulum, the free arm and the legs trailing.
        ang = 24 * math.sin(2 * math.pi * t)
        p.front = 1
        p.spread = 5
        p.hang = ((0.569 * W, H - 0.768 * H), ang)
        p.lean = -ang
        trail = 10 * math.sin(2 * math.pi * t - 0.8)
        p.legs = [(-ang - 4 + trail, 6), (-ang + 4 + trail, 6)]
        p.grip = [False, True]
        p.hat = ang * 1.2
        p.mouth = "open"
    return p


def reach(pose, i, target):
    """Sets arm i so its hand lands on target, the elbow hanging below the line to it."""
    s = shoulder_point(pose)
    s = (s[0] + (-1 if i == 0 else 1) * 13 * pose.front, s[1])
    dx, dy = target[0] - s[0], target[1] - s[1]
    d = min(math.hypot(dx, dy), UPPER + FORE - 0.5)
    theta = math.degrees(math.atan2(dx, dy))
    a = math.degrees(math.acos(max(-1.0, min(1.0, (UPPER ** 2 + d ** 2 - FORE ** 2) / (2 * UPPER * d)))))
    best = None
    for upper in (theta + a, theta - a):
        e = along(s, upper, UPPER)
        fore = math.degrees(math.atan2(target[0] - e[0], target[1] - e[1]))
        if best is None or e[1] > best[0]:
            best = (e[1], upper, fore - upper)
    pose.arms[i] = (best[1], best[2])


def place_hanging(p):
    """Moves the hip so the right hand lands on the grip point, that arm straight up."""
    hand, ang = p.hang
    up = 180 - ang
    p.arms = [(-ang - 25 + 8 * math.sin(math.radians(ang * 4)), 25), (up, 0)]
    s = shoulder_point(p)
    s = (s[0] + 13, s[1])
    e = along(s, up, UPPER)
    h = along(e, up, FORE)
    p.hip = (p.hip[0] + hand[0] - h[0], p.hip[1] + hand[1] - h[1])


def sitting(p):
    """Front-facing seat: thighs come towards the viewer, shins hang over the edge and swing."""
    out = ""
    for side, phase in ((-1, 0), (1, math.pi)):
        x = p.hip[0] + side * 7
        knee = (x, p.hip[1] + 3)
        kick = max(0.0, math.sin(math.asin(max(-1, min(1, p.swing))) + phase))
        ankle = (x + side * (2 + 3 * kick), knee[1] + (SHIN + 4) * (1 - 0.45 * kick))
        out += f'<ellipse cx="{f(x)}" cy="{f(knee[1] - 1)}" rx="7" ry="6" fill="{TROUSER}" stroke="{TROUSER_LINE}" stroke-width="1.5"/>'
        out += limb([knee, ankle], TROUSER, TROUSER_LINE, 10)
        out += boot((ankle[0], ankle[1] + 2), 0, True)
    return out


def frame_svg(clip, i, n):
    p = pose_for(clip, i, n)
    if hasattr(p, "hang"):
        place_hanging(p)
    for i, target in enumerate(getattr(p, "grips", [])):
        reach(p, i, target)
    back = front = ""
    if getattr(p, "sitting", False):
        p.legs = [(0, 0), (0, 0)]
        svg_legs = sitting(p)
        p.hip = (p.hip[0], p.hip[1] - 2)
        body = Pose(**p.__dict__)
        out = render_sitting(body, svg_legs)
        return out
    return render(p, back, front)


def render_sitting(p, legs_svg):
    parts = [legs_svg, arm(p, 0), arm(p, 1), torso(p), head(p)]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            f'{DEFS}<g filter="url(#halo)">{"".join(parts)}</g></svg>\n')


def names():
    for clip, n in CLIPS:
        for i in range(n):
            yield clip, i, n, f"winter_elf_{clip}_{i:02d}"


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for *_, name in names():
            print(name)
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        os.makedirs(argv[2], exist_ok=True)
        for clip, i, n, name in names():
            path = os.path.join(argv[2], name + ".svg")
            data = frame_svg(clip, i, n)
            # Unchanged files keep their time stamps, so only changed frames render again.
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

#!/usr/bin/env bash
# End to end on a desktop whose bottom panel stands on the left monitor only (icewm's taskbar, which
# spans it, or openbox's tint2, centred): what stands on the ground is seen whole. A snowman stood
# at start ("debug.figureNow", found by its scarf's red) and the plough ("debug.sweeperNow", found
# by its yellow paint) stand as high above the panel's top, where they are over the panel, as the
# right monitor's stand above its bottom edge. Screenshots: <artifacts>/ground-<wm>-<reference|
# snowmen|plough>.png and crops ground-<wm>-<snowman|plough>-<left|right>.png.
#
#   bash wm_ground.sh <path-to-tevra> <artifacts-dir> <wm>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 240 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
if [ "${3:-}" != "--inside" ]; then
  export TEVRA_TEST_WM="${3:?which window manager}"
  mkdir -p "${2:?artifacts}"
  timeout --kill-after=10 240 bash "$here/../../scripts/desktop-session" --wm "$TEVRA_TEST_WM" \
    --screenshot "$2/ground-$TEVRA_TEST_WM-session.png" --interval 3 -- bash "$0" "$1" "$2" --inside
  status=$?
  case $status in
    0) echo "PASS: ground on $TEVRA_TEST_WM" ;;
    124|137) echo "FAIL: time limit reached" ;;
    *) echo "FAIL: ground on $TEVRA_TEST_WM (status $status)" ;;
  esac
  exit "$status"
fi
tevra=$1 artifacts=$2 tag=$TEVRA_TEST_WM

# ---- inside the virtual desktop ----
private_home
mkdir -p "$home/config/app.tevra.desktop"
probe="$(dirname "$tevra")/tests/tevra_desktop_probe"
[ -x "$probe" ] || { fail "no desktop probe at $probe"; exit 1; }

read_bottom_panel "$probe" "$tag"
if [ $((px + pw)) -gt 1280 ]; then fail "$tag: the panel ${pw}x$ph+$px+$py reaches the right monitor"; exit 1; fi
pass "$tag: the panel: ${pw}x$ph+$px+$py"

reference="$artifacts/ground-$tag-reference.png"
import -window root "png:$reference"
printf '{%s, "weather.intensity": 0.3, "debug.figureNow": true, "debug.sweeperNow": 8}\n' "$quiet_toys" \
  >"$home/config/app.tevra.desktop/settings.json"
log="$artifacts/ground-$tag-tevra.log"
: >"$log"
xdotool mousemove 1900 300
start_tevra "$log"
expect_overlays "$log"

scarf='rgb(209,43,51)' paint='rgb(245,180,20)'
left="1280x400+0+624" right="1280x400+1280+624"
# The box's bottom stands no lower than the right monitor's like box above its bottom, counted from
# the panel's top, where it is over the panel's columns. "x0 y0 x1 y1" of each; the right one's
# height above the bottom edge is the piece's own (the plough's wheels, the snowman's scarf's height).
over_panel() { read -r x0 _ x1 _ <<<"$1"; [ "$x1" -gt "$px" ] && [ "$x0" -lt $((px + pw)) ]; }
rises() {  # <left box> <right box>: how far the left stands above the panel's top, less the right's rise
  local l r
  read -r _ _ _ l _ <<<"$1"
  read -r _ _ _ r _ <<<"$2"
  echo $(((py - l) - (1024 - r)))
}
# The lowest row (exclusive) of a box of <png> with at least 30 pixels near <colour>: the truck's
# body line, not a few pixels of its blade's tip that a heap in front may hide.
#   body_line <png> <box> <colour>
body_line() {
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 _ <<<"$2"
  convert "$1" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -alpha off -fuzz 12% -fill magenta -opaque "$3" \
    -fill black +opaque magenta -fill white -opaque magenta -scale "1x$((y1 - y0))!" -depth 16 txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v w=$((x1 - x0)) -v y0="$y0" 'NR > 1 && $4 / 65535 * w >= 30 {last = $2} END {print y0 + last + 1}'
}
# A box with its bottom moved up to the body line.
to_body() { local x0 y0 x1 y1 n; read -r x0 y0 x1 y1 n <<<"$2"; echo "$x0 $y0 $x1 $(body_line "$1" "$2" "$paint") $n"; }

# Screenshots until both snowmen (a quarter of the way across each monitor) are found and the plough,
# driving along both monitors' bottoms at once, has shown over the panel's columns three times; each
# is judged against the same screenshot's right monitor.
shot="$artifacts/ground-$tag-now.png"
sl=none sr=none seen=0 worst=""
started=$SECONDS
while [ $((SECONDS - started)) -lt $((90 * ${TEVRA_WAIT_SCALE:-1})) ]; do
  import -window root "png:$shot"
  if [ "$sl" = none ] || [ "$sr" = none ]; then
    sl=$(new_colour_box "$reference" "$shot" "$left" 60 "$scarf")
    sr=$(new_colour_box "$reference" "$shot" "$right" 60 "$scarf")
    if [ "$sl" != none ] && [ "$sr" != none ]; then
      cp "$shot" "$artifacts/ground-$tag-snowmen.png"
      crop_box "$shot" "$sl" "$artifacts/ground-$tag-snowman-left.png"
      crop_box "$shot" "$sr" "$artifacts/ground-$tag-snowman-right.png"
    fi
  fi
  pl=$(new_colour_box "$reference" "$shot" "$left" 400 "$paint")
  pr=$(new_colour_box "$reference" "$shot" "$right" 400 "$paint")
  if [ "$pl" != none ] && [ "$pr" != none ] && over_panel "$pl"; then
    seen=$((seen + 1))
    pl=$(to_body "$shot" "$pl") pr=$(to_body "$shot" "$pr")
    cp "$shot" "$artifacts/ground-$tag-plough.png"
    crop_box "$shot" "$pl" "$artifacts/ground-$tag-plough-left.png"
    crop_box "$shot" "$pr" "$artifacts/ground-$tag-plough-right.png"
    r=$(rises "$pl" "$pr")
    if [ -z "$worst" ] || [ "$r" -lt "$worst" ]; then worst=$r; fi
  fi
  [ "$sl" != none ] && [ "$sr" != none ] && [ "$seen" -ge 3 ] && break
  sleep 0.5
done

if [ "$sl" = none ] || [ "$sr" = none ]; then fail "$tag: no snowman on each monitor (left $sl, right $sr)"
elif ! over_panel "$sl"; then pass "$tag: the snowman stands beside the panel ($sl)"
elif [ "$(rises "$sl" "$sr")" -ge -2 ]; then pass "$tag: the snowman stands on the panel's top ($sl; right $sr)"
else fail "$tag: the snowman stands $((-$(rises "$sl" "$sr"))) px into the panel ($sl; right $sr)"; fi
if [ "$seen" -eq 0 ]; then fail "$tag: the plough never showed over the panel"
elif [ "$worst" -ge -2 ]; then pass "$tag: the plough drives on the panel's top ($seen looks, lowest $worst px)"
else fail "$tag: the plough ran $((-worst)) px into the panel ($seen looks)"; fi

kill -TERM "$tevra_pid"
stops_with_zero "ground ($tag)"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# End to end on a desktop whose bottom panel stands on the left monitor only (icewm's taskbar, which
# spans it, or openbox's tint2, centred): what stands on the ground is seen whole. A snowman stood
# at start ("debug.figureNow", found by its scarf's red) and the plough ("debug.sweeperNow", found
# by its yellow paint) stand as high above the panel's top, where they are over the panel, as the
# right monitor's stand above its bottom edge. Screenshots: <artifacts>/ground-<wm>-<reference|
# snowmen>.png, crops ground-<wm>-snowman-<left|right>.png, and the plough as the probe saw it over
# the panel and over the right monitor's ground, ground-<wm>-plough-<left|right>.png.
#
#   bash wm_ground.sh <path-to-tevra> <artifacts-dir> <wm>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 400 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
if [ "${3:-}" != "--inside" ]; then
  export TEVRA_TEST_WM="${3:?which window manager}"
  mkdir -p "${2:?artifacts}"
  timeout --kill-after=10 400 bash "$here/../../scripts/desktop-session" --wm "$TEVRA_TEST_WM" \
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
work="$home/work"; mkdir -p "$work"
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

scarf='rgb(209,43,51)'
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
# The plough drives along both monitors' bottoms at once, past the panel in a few seconds: less than
# two screenshots on a busy machine. The probe watches a band above the panel's top (left) and above
# the right monitor's bottom (right) for its paint, as often as the server answers, in spans of 8 s
# until it has been seen over the panel and gone again. The band's rows count from the edge below it
# alike on both, so its lowest body row (15 counted pixels, about 30 px: not the blade's tip that a
# heap in front may hide) tells how high it drives over each.
watcher="$(dirname "$tevra")/tests/tevra_watch_probe"
band=120
(
  end=$((SECONDS + 90 * ${TEVRA_WAIT_SCALE:-1})) span=0
  while [ $SECONDS -lt $end ]; do
    span=$((span + 1))
    TEVRA_PROBE_ROW=15 "$watcher" 8 "$px" $((py - band)) "$pw" "$band" "$work/left-$span.ppm" 245,180,20/12 \
      >"$work/left-$span.txt" 2>/dev/null &
    TEVRA_PROBE_ROW=15 "$watcher" 8 1280 $((1024 - band)) 1280 "$band" "$work/right-$span.ppm" 245,180,20/12 \
      >"$work/right-$span.txt" 2>/dev/null
    wait
    # Seen over the panel before, and none of it there in this whole span: it has gone by.
    if cat "$work"/left-*.txt | awk '$2 >= 60 { exit 0 } END { exit 1 }' &&
       ! awk '$2 >= 60 { exit 0 } END { exit 1 }' "$work/left-$span.txt"; then break; fi
  done
  echo done >"$work/plough-done"
) &

# Screenshots until both snowmen (a quarter of the way across each monitor) are found, each judged
# against the same screenshot's right monitor.
shot="$artifacts/ground-$tag-now.png"
sl=none sr=none
started=$SECONDS
while [ $((SECONDS - started)) -lt $((90 * ${TEVRA_WAIT_SCALE:-1})) ]; do
  import -window root "png:$shot"
  sl=$(new_colour_box "$reference" "$shot" "$left" 60 "$scarf")
  sr=$(new_colour_box "$reference" "$shot" "$right" 60 "$scarf")
  if [ "$sl" != none ] && [ "$sr" != none ]; then
    cp "$shot" "$artifacts/ground-$tag-snowmen.png"
    crop_box "$shot" "$sl" "$artifacts/ground-$tag-snowman-left.png"
    crop_box "$shot" "$sr" "$artifacts/ground-$tag-snowman-right.png"
    break
  fi
  sleep 0.5
done
wait_for $((100 * ${TEVRA_WAIT_SCALE:-1})) test -s "$work/plough-done"
# The lowest body row of each band while the plough shows in it (-1: never), and its rise over the
# edge below; the left less the right is how far it drives above the panel's top, less its own height.
lowest_body() { cat "$work"/"$1"-*.txt | awk '$2 >= 60 && $3 > m { m = $3 } END { print (m == "" ? -1 : m) }'; }
seen=$(cat "$work"/left-*.txt | awk '$2 >= 60 { ++n } END { print n + 0 }')
bl=$(lowest_body left) br=$(lowest_body right)
worst=$(((band - bl) - (band - br)))
# The reading with the most paint of each side, as a picture.
for side in left right; do
  most=$(for f in "$work/$side"-*.txt; do awk -v f="${f%.txt}.ppm" '$2 > m { m = $2 } END { print m + 0, f }' "$f"; done |
         sort -n | tail -1 | cut -d' ' -f2)
  [ -s "$most" ] && convert "$most" "$artifacts/ground-$tag-plough-$side.png" 2>/dev/null
done

if [ "$sl" = none ] || [ "$sr" = none ]; then fail "$tag: no snowman on each monitor (left $sl, right $sr)"
elif ! over_panel "$sl"; then pass "$tag: the snowman stands beside the panel ($sl)"
elif [ "$(rises "$sl" "$sr")" -ge -2 ]; then pass "$tag: the snowman stands on the panel's top ($sl; right $sr)"
else fail "$tag: the snowman stands $((-$(rises "$sl" "$sr"))) px into the panel ($sl; right $sr)"; fi
if [ "$seen" -eq 0 ]; then fail "$tag: the plough never showed over the panel"
elif [ "$br" -lt 0 ]; then fail "$tag: the plough never showed on the right monitor's ground"
elif [ "$worst" -ge -2 ]; then pass "$tag: the plough drives on the panel's top ($seen readings, lowest $worst px)"
else fail "$tag: the plough ran $((-worst)) px into the panel ($seen readings)"; fi

kill -TERM "$tevra_pid"
stops_with_zero "ground ($tag)"
[ "$failures" -eq 0 ]

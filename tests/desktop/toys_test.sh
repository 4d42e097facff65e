#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): with
# "debug.flyerNow" the real tevra sends the sleigh with its trail across the sky of the monitor
# under the pointer, behind the xterms; with "debug.sweeperNow" the plough drives along the bottom
# of both monitors, behind the xterms, pushing the ground snow into a heap. Screenshots:
# toys-sleigh.png, toys-plough.png, toys-after.png. Prints the CPU of tevra and the X server at
# rest, during the flight and during the runs.
#
#   bash toys_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "toys end-to-end" "toys-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Heavy snow builds the ground piles; the sleigh flies after 14 s, the plough starts after 34 s.
printf '%s\n' '{"weather.intensity": 1.0, "weather.pileDepth": 2.0, "toys.companion": false,
  "debug.flyerNow": 14, "debug.sweeperNow": 34}' >"$home/config/app.tevra.desktop/settings.json"

# Pixels of a colour kind in a region of a screenshot that were not of that kind in a reference
# shot (the countdown card is red, the garlands have red and yellow bulbs): "sleigh" red (the
# sleigh's body and the presents), "plough" yellow (the truck's cab and body). Masks are made per
# channel, which is many times faster than a per-pixel expression.
#   new_pixels <kind> <reference png> <png> <geometry WxH+X+Y>
mask_of() {
  local tests
  case $1 in
    sleigh) tests=(\( -clone 0 -threshold 60% \) \( -clone 1 -threshold 20% -negate \)
                   \( -clone 2 -threshold 25% -negate \)) ;;
    plough) tests=(\( -clone 0 -threshold 85% \) \( -clone 1 -threshold 60% \) \( -clone 1 -threshold 90% -negate \)
                   \( -clone 2 -threshold 30% -negate \)) ;;
  esac
  convert "$2" -crop "$3" +repage -separate "${tests[@]}" -delete 0-2 -evaluate-sequence min "$4"
}
new_pixels() {
  mask_of "$1" "$2" "$4" "$home/was.miff" && mask_of "$1" "$3" "$4" "$home/now.miff" &&
    convert "$home/now.miff" \( "$home/was.miff" -negate \) -evaluate-sequence min \
      -format '%[fx:int(mean * w * h + 0.5)]' info:
}
# Snow-white pixels along the bottom of a monitor.
snow_at_bottom() {
  convert "$1" -crop "$2" +repage -fx '(r > 0.85 && g > 0.85 && b > 0.85) ? 1 : 0' \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}
# Takes screenshots every half second for up to $1 seconds while the count of new pixels of a kind
# grows; keeps the shot with the most in <png> and prints that count.
#   best_shot <seconds> <kind> <reference> <png> <geometry> [<enough>]
best_shot() {
  local limit=$1 kind=$2 ref=$3 out=$4 crop=$5 enough=${6:-1000000000} best=0 n end=$((SECONDS + $1 * ${TEVRA_WAIT_SCALE:-4}))
  local probe="$artifacts/toys-probe.png"
  while [ $SECONDS -lt $end ]; do
    import -window root "png:$probe" 2>/dev/null || continue
    n=$(new_pixels "$kind" "$ref" "$probe" "$crop")
    if [ "$n" -gt "$best" ]; then best=$n; cp "$probe" "$out"; fi
    [ "$best" -ge "$enough" ] && [ "$n" -lt $((best / 2)) ] && break  # it has passed its best
    sleep 0.5
  done
  echo "$best"
}

log="$artifacts/tevra-toys.log"
: >"$log"
# The sleigh flies over the monitor under the pointer: the left one.
xdotool mousemove 400 500
t0=$SECONDS
start_tevra_shown "$log"
xserver=$(xserver_sibling)
sleep 3
rest=$(cores_over 5 "$tevra_pid" ${xserver:-$$})
echo "  at rest (snowing): tevra and X server use $rest cores"

# The sleigh: new red pixels in the upper part of the left monitor (it flies behind the xterms;
# most of its way lies over the bare desktop). Its red body alone is about 1500 pixels, and none of
# it counts where it crosses the red countdown card; a landed present is a few hundred.
sky="1280x700+0+0"
reference="$artifacts/toys-reference.png"
import -window root "png:$reference"
# The flight lasts 12 s from 14 s after the start: its CPU is read from 15 s on, before the
# screenshots begin (they cost the X server too).
while [ $((SECONDS - t0)) -lt 15 ]; do sleep 0.2; done
flight=$(cores_over 3 "$tevra_pid" ${xserver:-$$})
best=$(best_shot 20 sleigh "$reference" "$artifacts/toys-sleigh.png" "$sky" 1000)
echo "  sleigh: at most $best new red pixels in the sky"
if [ "$best" -ge 1000 ]; then pass "the sleigh crossed the sky"
else fail "no sleigh in the sky"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# The plough (after 34 s): new yellow pixels along the bottom of both monitors (the truck is
# 150 pt long, 90 pt high; the dock covers the middle of the left monitor's bottom).
left_bottom="1280x140+0+884" right_bottom="1280x140+1280+884"
before="$artifacts/toys-before-plough.png"
import -window root "png:$before"
both=0
probe="$artifacts/toys-probe.png"
end=$((SECONDS + 40 * ${TEVRA_WAIT_SCALE:-4}))
while [ $SECONDS -lt $end ]; do
  import -window root "png:$probe" 2>/dev/null || continue
  if [ "$(new_pixels plough "$before" "$probe" "$left_bottom")" -ge 2000 ] &&
     [ "$(new_pixels plough "$before" "$probe" "$right_bottom")" -ge 2000 ]; then both=1; break; fi
  sleep 0.5
done
# Let it push a heap some way into the screens: screenshots until the truck stands between the two
# quarters of the right monitor's bottom compared below (a busy machine may take a while to get it
# there, and it may have passed them by the next screenshot).
plough_box=none middle=0
end=$((SECONDS + 30 * ${TEVRA_WAIT_SCALE:-4}))
while [ "$both" -eq 1 ] && [ $SECONDS -lt $end ]; do
  import -window root "png:$probe" 2>/dev/null || continue
  # The truck's own yellow covers 1,900 to 2,150 pixels as its wheels and beacon turn: 1,200 finds it
  # in every frame, and nothing else along the bottom wears that yellow.
  plough_box=$(new_colour_box "$before" "$probe" "$right_bottom" 1200 'rgb(245,180,20)')
  if [ "$plough_box" != none ]; then
    read -r bx0 _ bx1 _ _ <<<"$plough_box"
    if [ "$bx0" -ge 1600 ] && [ "$bx1" -le 2240 ]; then middle=1; cp "$probe" "$artifacts/toys-plough.png"; break; fi
    [ "$bx0" -gt 2240 ] && break
  fi
  sleep 0.3
done
running=$(cores_over 6 "$tevra_pid" ${xserver:-$$})
[ "$middle" -eq 1 ] || import -window root "png:$artifacts/toys-plough.png"
echo "  plough: $(new_pixels plough "$before" "$artifacts/toys-plough.png" "$left_bottom") and $(new_pixels plough "$before" "$artifacts/toys-plough.png" "$right_bottom") new yellow pixels at the bottoms"
echo "  cores used by tevra and the X server: $rest at rest (snowing), $flight during the flight, $running during the runs"
if [ "$both" -eq 1 ]; then pass "the plough drove along the bottom of both monitors"
else fail "no plough along the bottoms"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# Behind the plough the ground is scraped: the left quarter of the right monitor's bottom holds
# much less snow than its right quarter, which the plough has not reached yet.
if [ "$middle" -eq 1 ]; then
  behind=$(snow_at_bottom "$artifacts/toys-plough.png" "300x40+1290+984")
  ahead=$(snow_at_bottom "$artifacts/toys-plough.png" "300x40+2250+984")
  echo "  snow pixels along the right monitor's bottom: $behind behind the plough, $ahead ahead of it ($plough_box)"
  if [ "$behind" -lt $((ahead / 2)) ]; then pass "the plough scraped the ground behind it"
  else fail "the ground behind the plough kept its snow"; fi
else fail "no screenshot showed the plough in the middle of the right monitor (last: $plough_box)"; fi

# Both runs end beyond the right edges (1438 pt at 60 pt/s, 24 s).
gone=0
end=$((SECONDS + 30 * ${TEVRA_WAIT_SCALE:-4}))
while [ $SECONDS -lt $end ]; do
  import -window root "png:$artifacts/toys-after.png" 2>/dev/null || continue
  if [ "$(new_pixels plough "$before" "$artifacts/toys-after.png" 2560x140+0+884)" -lt 100 ]; then gone=1; break; fi
  sleep 1
done
if [ "$gone" -eq 1 ]; then pass "the ploughs left the screens"
else fail "a plough is still on screen"; fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the toys"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra puts a Santa hat on each xterm's top-right corner; an xterm moved over another's
# corner takes that hat away until the corner is clear again; a fast xdotool sweep through a hat
# knocks it down to the bottom of the monitor, where it fades, and the hat comes back after the
# return delay (45 s). Screenshots: hats-worn.png, hats-covered.png, hats-uncovered.png,
# hats-knocked.png, hats-landed.png (the bottom of the left monitor when it showed the most hat,
# with hats-fall.txt the count at each reading), hats-early.png, hats-back.png.
#
#   bash hats_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "hats end-to-end" "hats-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Light snow: the hats are the test, and white snow never counts as hat red.
printf '%s\n' '{"weather.intensity": 0.2}' >"$home/config/app.tevra.desktop/settings.json"

# Hat-red pixels (the cone: strong red, little green and blue) in a root-pixel box, counted on
# every other pixel of every other row (four times that count), which is quick enough to read a
# dozen screenshots.
#   red_in <screenshot> <x> <y> <width> <height>
red_in() {
  local x=$2 y=$3
  [ "$x" -lt 0 ] && x=0
  [ "$y" -lt 0 ] && y=0
  convert "$1" -crop "$4x$5+$x+$y" +repage -sample 50% \
    -fx '(r >= 0.45 && g <= 0.2 && b <= 0.22 && r - g >= 0.35) ? 1 : 0' -format '%[fx:4 * int(mean * w * h + 0.5)]' info:
}
# Hat-red pixels around the top-right corner of an xterm's frame.
corner_red() {
  local x y w h
  read -r x y w h < <(geometry "$(toplevel "$2")")
  red_in "$1" $((x + w - 70)) $((y - 60)) 130 120
}
shot() { import -window root "png:$artifacts/hats-$1.png"; echo "$artifacts/hats-$1.png"; }
watcher="$(dirname "$tevra")/tests/tevra_watch_probe"

rm -f "$artifacts"/hats-fall-*.png "$artifacts"/hats-landed.*
log="$artifacts/tevra-hats.log"
: >"$log"
xdotool mousemove 2500 1000  # far from every hat
start_tevra_shown "$log"
xterms=("$(xterm_id 1)" "$(xterm_id 2)" "$(xterm_id 3)")
wears() { [ "$(corner_red "$(shot "$2")" "$1")" -ge 150 ]; }

# Every xterm wears its hat.
all_worn() { local s i; s=$(shot worn); for i in 0 1 2; do [ "$(corner_red "$s" "${xterms[$i]}")" -ge 150 ] || return 1; done; }
if wait_for 20 all_worn; then pass "each xterm wears a hat on its top-right corner"
else fail "not every xterm wears a hat"; fi
for i in 0 1 2; do echo "  xterm $((i + 1)): $(corner_red "$artifacts/hats-worn.png" "${xterms[$i]}") hat pixels at its corner"; done

# xterm 3 moved in front over xterm 1's corner: xterm 1's hat goes, and comes back once xterm 3
# has moved away.
read -r x1 y1 w1 h1 < <(geometry "$(toplevel "${xterms[0]}")")
read -r x3 y3 _ _ < <(geometry "$(toplevel "${xterms[2]}")")
xdotool windowactivate --sync "${xterms[2]}" 2>/dev/null || xdotool windowactivate "${xterms[2]}"
xdotool windowmove "$(toplevel "${xterms[2]}")" $((x1 + w1 - 120)) $((y1 - 40))
covered() { [ "$(corner_red "$(shot covered)" "${xterms[0]}")" -le 10 ]; }
# The corner box around xterm 1's corner minus xterm 3's own hat, which sits far to the right.
if wait_for 10 covered; then pass "an xterm moved over another's corner takes that hat away"
else fail "xterm 1 keeps its hat under xterm 3 ($(corner_red "$artifacts/hats-covered.png" "${xterms[0]}") hat pixels)"; fi
xdotool windowmove "$(toplevel "${xterms[2]}")" "$x3" "$y3"
if wait_for 10 wears "${xterms[0]}" uncovered; then pass "the hat is back once the corner is clear"
else fail "no hat on xterm 1 after its corner cleared"; fi

# A fast sweep from right to left through xterm 1's hat: it flies left, past xterm 3, lands at
# the bottom of the left monitor (on the floor or the dock bar) about a second later, stays there
# 1.2 s and fades over 0.6 s. The bottom of the monitor is watched as often as the server answers
# for 5 s (a screenshot takes too long on a busy machine to catch a 2-s rest).
read -r x1 y1 w1 h1 < <(geometry "$(toplevel "${xterms[0]}")")
before=$(shot before)
bottom_before=$(red_in "$before" 0 860 1280 164)
ax=$((x1 + w1 - 14)) ay=$((y1 + 18))  # the hat's anchor: 14 pt in, 18 pt down from the corner
sy=$((ay - 20))
moves=()
for step in $(seq 0 12); do moves+=(mousemove $((ax + 90 - 15 * step)) "$sy" sleep 0.01); done
watch="$artifacts/hats-fall.txt"
"$watcher" 5.5 0 860 1280 164 "$artifacts/hats-landed.ppm" >"$watch" &
watcher_pid=$!
xdotool "${moves[@]}"
t_knock=$(date +%s.%N)
xdotool mousemove 2500 1000
since_knock() { awk -v a="$t_knock" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
gone() { [ "$(corner_red "$(shot knocked)" "${xterms[0]}")" -le 10 ]; }
if wait_for 3 gone; then pass "a fast sweep knocks the hat off"
else fail "the hat stayed on after the sweep"; fi
wait "$watcher_pid" || fail "the bottom of the monitor could not be watched"
[ -s "$artifacts/hats-landed.ppm" ] && convert "$artifacts/hats-landed.ppm" "$artifacts/hats-landed.png"
most=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$watch")
last=$(awk 'END { print $2 + 0 }' "$watch")
# A busy machine flies it later: watched on, 3 s at a time, until it lies there.
for span in $(seq 1 $((2 * ${TEVRA_WAIT_SCALE:-4}))); do
  [ "$most" -ge $((bottom_before + 150)) ] && break
  "$watcher" 3 0 860 1280 164 "$artifacts/hats-landed-$span.ppm" >"$artifacts/hats-fall-$span.txt" || break
  cat "$artifacts/hats-fall-$span.txt" >>"$watch"
  now=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$artifacts/hats-fall-$span.txt")
  last=$(awk 'END { print $2 + 0 }' "$artifacts/hats-fall-$span.txt")
  if [ "$now" -gt "$most" ]; then
    most=$now
    convert "$artifacts/hats-landed-$span.ppm" "$artifacts/hats-landed.png" 2>/dev/null
  fi
done
echo "  the bottom of the left monitor, $(wc -l <"$watch") readings: at most $most hat pixels, $last at the end, $bottom_before before"
if [ "$most" -ge $((bottom_before + 150)) ]; then pass "the hat lay at the bottom of the monitor ($most hat pixels there)"
else fail "no hat at the bottom of the monitor (at most $most hat pixels there, $bottom_before before)"; fi
# A busy machine draws the rest and the fade later: watched on, 3 s at a time, for the hat to go.
# Gone: less than a tenth of its pixels are left (a garland's bulb or a flake changes a few).
left=$(((most - bottom_before) / 10))
for _ in $(seq 1 $((2 * ${TEVRA_WAIT_SCALE:-4}))); do
  [ "$last" -le $((bottom_before + left)) ] && break
  "$watcher" 3 0 860 1280 164 "$artifacts/hats-later.ppm" >"$artifacts/hats-later.txt" || break
  last=$(awk 'END { print $2 + 0 }' "$artifacts/hats-later.txt")
done
if [ "$last" -le $((bottom_before + left)) ]; then pass "the landed hat faded away ($last hat pixels at the bottom $(since_knock) s after the knock, $bottom_before before)"
else fail "the landed hat stays ($last hat pixels at the bottom $(since_knock) s after the knock)"; fi

# Back after the return delay: 45 s after the fade, which ends about 3 s after the knock.
sleep "$(awk -v a="$t_knock" -v b="$(date +%s.%N)" 'BEGIN { d = a + 40 - b; print (d > 0 ? d : 0) }')"
if [ "$(corner_red "$(shot early)" "${xterms[0]}")" -le 10 ]; then pass "no new hat $(since_knock) s after the knock"
else fail "a new hat came $(since_knock) s after the knock, before the return delay"; fi
if wait_for 25 wears "${xterms[0]}" back; then pass "the hat came back $(since_knock) s after the knock"
else fail "the hat did not come back"; fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with hats shown"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

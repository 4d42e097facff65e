#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): a
# keepsake record in state.json without a place falls after launch from the top of the monitor
# under the pointer onto an xterm's top (its picture is a gold star); state.json then holds its
# screen key, x and onWindow. An xdotool drag throws it, and state.json holds where it landed.
# Then, with "debug.fireworksNow", rockets burst over the monitors. Screenshots: keepsake-landed.png,
# keepsake-thrown.png, keepsake-fireworks.png. Prints the CPU of tevra and the X server at rest
# and during the show.
#
#   bash keepsake_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "keepsakes and fireworks end-to-end" "keepsake-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop" "$home/data/app.tevra.desktop"
quiet='"weather.intensity": 0.2, "toys.companion": false, "desktop.countdownCard": false,
  "dock.drape": false, "menuBar.drape": false, "windows.caps": false, "toys.skyFlyer": false,
  "toys.centerpiece": false'
printf '{%s, "toys.skyShow": false}\n' "$quiet" >"$home/config/app.tevra.desktop/settings.json"
state="$home/data/app.tevra.desktop/state.json"
printf '%s\n' '{"version": 1, "keepsakes": [{"id": "winter_collectible_ornament_star", "x": 0, "onWindow": false}]}' >"$state"

star='rgb(237,195,78)'  # the gold of the star's picture
shot() { import -window root "png:$artifacts/keepsake-$1.png"; echo "$artifacts/keepsake-$1.png"; }
saved() { jq -r ".keepsakes[0].$1 | tostring" "$state" 2>/dev/null; }

log="$artifacts/tevra-keepsake.log"
: >"$log"
xdotool mousemove 400 500
start_tevra_shown "$log"
xserver=$(xserver_sibling)

# The keepsake lands and is saved on a window.
if wait_for 20 bash -c "[ \"\$(jq -r '.keepsakes[0].onWindow' '$state' 2>/dev/null)\" = true ]"; then
  pass "the new keepsake landed on a window and was saved there ($(saved screen), x $(saved x))"
else
  fail "no landing on a window saved: $(cat "$state" 2>/dev/null)"; sed 's/^/  tevra: /' "$log" | tail -20
fi
sleep 1
box=$(colour_box "$(shot landed)" "$star")
echo "  the star's box: $box"
# Its bottom sits on the top edge of one of the xterms' frames (within a few pixels of snow).
on_top=0
if [ "$box" != none ]; then
  read -r x0 y0 x1 y1 _ <<<"$box"
  for n in 1 2 3; do
    read -r wx wy ww wh <<<"$(geometry "$(toplevel "$(xterm_id $n)")")"
    if [ $(( (x0 + x1) / 2 )) -ge "$wx" ] && [ $(( (x0 + x1) / 2 )) -le $((wx + ww)) ] &&
       [ "$y1" -ge $((wy - 12)) ] && [ "$y1" -le $((wy + 6)) ]; then on_top=$n; fi
  done
fi
if [ "$on_top" -gt 0 ]; then pass "the star lies on the top of xterm $on_top"
else fail "the star is not on an xterm's top"; fi

# A drag to the right and a quick release throw it.
if [ "$box" != none ]; then
  read -r x0 y0 x1 y1 _ <<<"$box"
  cx=$(( (x0 + x1) / 2 )) cy=$(( (y0 + y1) / 2 ))
  xdotool mousemove "$cx" "$cy"
  sleep 0.4  # the pointer router polls every 0.1 s
  # The whole record: a throw to the other monitor can land at the same x there.
  before=$(jq -c '.keepsakes[0]' "$state")
  xdotool mousedown 1
  for dx in 20 50 90 140 200 260; do xdotool mousemove $((cx + dx)) $((cy - dx / 4)); sleep 0.03; done
  xdotool mouseup 1
  if wait_for 15 bash -c "[ \"\$(jq -c '.keepsakes[0]' '$state')\" != '$before' ]"; then
    pass "the thrown keepsake landed and was saved: screen $(saved screen), x $(saved x), onWindow $(saved onWindow)"
  else
    fail "the throw saved nothing: $(cat "$state")"
  fi
  sleep 1
  echo "  the star's box after the throw: $(colour_box "$(shot thrown)" "$star")"
fi
kill -TERM "$tevra_pid"
stops_with_zero "after the keepsakes"

# ---- the fireworks ----
printf '{%s, "toys.keepsakes": false, "debug.fireworksNow": true}\n' "$quiet" \
  >"$home/config/app.tevra.desktop/settings.json"
start_tevra_shown "$log"
xserver=$(xserver_sibling)
reference="$artifacts/keepsake-before-show.png"
import -window root "png:$reference"
rest=$(cores_over 2 "$tevra_pid" ${xserver:-$$})
# The show starts 5 s after launch and lasts 20 s: its CPU is sampled beside the search for the
# most colour, which looks until it is found (a screenshot can take seconds on a busy machine).
cores_over 6 "$tevra_pid" ${xserver:-$$} >"$artifacts/keepsake-show-cores.txt" &
sampler=$!
best=0
probe="$artifacts/keepsake-probe.png"
# Counts the sky's pixels that changed in colour: falling snow is white on grey, so its changes
# are colourless and count nothing, while every burst is tinted.
coloured_changes() {
  convert "$reference[2560x700+0+0]" "$probe[2560x700+0+0]" -compose difference -composite \
    -colorspace HCL -channel G -separate +channel -threshold 8% -format "%[fx:round(mean*w*h)]" info:
}
end=$((SECONDS + 8 * ${TEVRA_WAIT_SCALE:-4}))
while [ "$best" -lt 600 ] && [ $SECONDS -lt $end ]; do
  import -window root "png:$probe" 2>/dev/null || continue
  n=$(coloured_changes)
  if [ "$n" -gt "$best" ]; then best=$n; cp "$probe" "$artifacts/keepsake-fireworks.png"; fi
  sleep 0.3
done
wait "$sampler"
show=$(cat "$artifacts/keepsake-show-cores.txt")
echo "  fireworks: at most $best pixels of the sky changed in colour"
echo "  cores used by tevra and the X server: $rest at rest, $show during the show"
if [ "$best" -ge 600 ]; then pass "the fireworks coloured the sky"
else fail "no fireworks in the sky"; sed 's/^/  tevra: /' "$log" | tail -20; fi

kill -TERM "$tevra_pid"
stops_with_zero "after the fireworks"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# developer's snowman ("debug.figureNow") on the left monitor is dragged with xdotool onto xterm
# 3's top and stays there; saved there, it falls back onto the xterm after a restart; it rides the
# xterm when xdotool moves it; shaking the xterm by its title bar breaks it into balls; one ball
# thrown hard at xterm 1 leaves a blob of snow on its face that slides down and fades. Screenshots:
# snowmen-on-xterm.png, snowmen-restored.png, snowmen-ridden.png, snowmen-shaken.png,
# snowmen-splat.png, snowmen-windows-slide.png (the face at its whitest, watched by tevra_watch_probe),
# snowmen-faded.png.
#
#   bash snowmen_windows_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "snowmen on windows end-to-end" "snowmen-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Nothing else in the scarf's red or the snow's white: no elf, card, garlands, hats, sleigh,
# fireworks, tree or keepsakes, and only a little snowfall.
quiet="$quiet_toys, \"weather.intensity\": 0.1"
settings="$home/config/app.tevra.desktop/settings.json"
printf '{%s, "debug.figureNow": true}\n' "$quiet" >"$settings"
state="$home/data/app.tevra.desktop/state.json"

shot() { import -window root "png:$artifacts/snowmen-$1.png"; echo "$artifacts/snowmen-$1.png"; }
# The scarf's box on the left monitor (root pixels), or "none".
scarf() { colour_box "$1[1280x1024+0+0]" 'rgb(209,43,51)' 'rgb(153,26,36)'; }
mid() { read -r a _ b _ <<<"$1"; echo $(((a + b) / 2)); }
# Figures of the left monitor's screen key as "x y r rest balls" lines.
figures() {
  jq -r '.figures // {} | to_entries[] | .value[] | select(.season == "winter")
         | "\(.x) \(.y // 0) \(.radii[0]) \(.rest // "ground") \(.radii | length)"' "$state" 2>/dev/null
}

log="$artifacts/tevra-snowmen.log"
: >"$log"
xdotool mousemove 1900 300
start_tevra_shown "$log"

# 1. The developer's snowman stands a quarter of the way across the left monitor.
box=none
for _ in $(seq 1 40); do
  box=$(scarf "$(shot spawned)")
  [ "$box" != none ] && [ "$(mid "$box")" -gt 280 ] && [ "$(mid "$box")" -lt 360 ] && break
  sleep 0.5
done
if [ "$box" != none ]; then pass "a dressed snowman stands on the left monitor's ground (scarf at $box)"
else fail "no snowman on the left monitor"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1; fi

# 2. Dragged by its middle ball (the bottom one lies over the panel, which takes the clicks there)
# onto xterm 3: held still above the xterm's top and let go, it drops onto the top and is saved there.
xterm3=$(xterm_id 3)
read -r wx wy ww wh < <(geometry "$(toplevel "$xterm3")")
tx=$((wx + ww / 2)) ty=$((wy - 150))
drag_to() {  # from $1 $2 to $3 $4 in ten steps, held still, then let go
  xdotool mousemove "$1" "$2"
  sleep 0.5  # the pointer router polls every 0.1 s
  xdotool mousedown 1
  for i in $(seq 1 10); do
    xdotool mousemove $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    sleep 0.05
  done
  sleep 0.4
  xdotool mouseup 1
}
drag_to 320 939 "$tx" "$ty"
if wait_for 6 bash -c "jq -e '[.figures[]?[] | select(.rest == \"window\" and (.radii | length) == 3)] | length == 1' '$state' >/dev/null 2>&1"; then
  pass "the snowman dropped onto a window and was saved there: $(figures | grep window)"
else
  fail "no snowman saved on a window: $(cat "$state" 2>/dev/null)"; sed 's/^/  tevra: /' "$log" | tail -20
fi
sleep 0.5
box=$(scarf "$(shot on-xterm)")
on_top() {  # the scarf's box stands on xterm 3's top (frame at $1 $2 $3): centred over it, above it
  local b=$2 x0 y0 x1 y1
  [ "$box" != none ] || return 1
  read -r x0 y0 x1 y1 _ <<<"$box"
  [ "$(mid "$box")" -ge "$1" ] && [ "$(mid "$box")" -le $(($1 + $3)) ] && [ "$y1" -le "$b" ] && [ "$y0" -ge $((b - 160)) ]
}
if on_top "$wx" "$wy" "$ww"; then pass "the snowman stands on xterm 3's top (scarf at $box, xterm at $wx $wy $ww $wh)"
else fail "the snowman is not on xterm 3's top (scarf at $box, xterm at $wx $wy $ww $wh)"; fi
before_restart=$box

# 3. After a restart without the switch, the saved snowman falls back onto the xterm's top.
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with the snowman on xterm 3" "$log" 1
printf '{%s}\n' "$quiet" >"$settings"
start_tevra_shown "$log"
box=none
for _ in $(seq 1 30); do
  box=$(scarf "$(shot restored)")
  on_top "$wx" "$wy" "$ww" && break
  sleep 0.5
done
if on_top "$wx" "$wy" "$ww"; then pass "after a restart the snowman is back on xterm 3's top (scarf at $box, was $before_restart)"
else fail "after a restart the snowman is not on xterm 3's top (scarf at $box, was $before_restart)"; fi

# 4. xdotool moves the xterm 200 px right and 40 down: the snowman rides along.
xdotool windowmove "$xterm3" $((wx + 200)) $((wy + 40))
sleep 1.5
read -r nx ny nw nh < <(geometry "$(toplevel "$xterm3")")
before=$box
box=$(scarf "$(shot ridden)")
moved=$(( $(mid "$box") - $(mid "$before") ))
if on_top "$nx" "$ny" "$nw" && [ $((moved - (nx - wx))) -le 4 ] && [ $((moved - (nx - wx))) -ge -4 ]; then
  pass "the snowman rode xterm 3 by $moved px (the xterm moved $((nx - wx)) px; scarf at $box)"
else
  fail "the snowman did not ride xterm 3 (scarf $before -> $box, xterm $wx $wy -> $nx $ny)"
fi

# 5. Shaking xterm 3 by its title bar breaks the snowman into three balls that fly off.
px=$((nx + nw / 4)) py=$((ny + 8))
shake_title "$px" "$py"
sleep 0.3
shaken=$(shot shaken)
if wait_for 8 bash -c "jq -e '[.figures[]?[] | select((.radii | length) == 1)] | length >= 3' '$state' >/dev/null 2>&1"; then
  pass "the shaken xterm broke the snowman into balls: $(figures | awk '$5 == 1' | tr '\n' ';')"
else
  fail "no balls after the shake: $(cat "$state" 2>/dev/null)"; sed 's/^/  tevra: /' "$log" | tail -20
fi
sleep 1
box=$(scarf "$(shot fallen)")
if [ "$box" = none ]; then pass "the dressing slid off and is gone"
else fail "the scarf is still there after the shake ($box)"; fi

# 6. The biggest ball, carried up beside xterm 1 and flung left at it, splats on its face: a blob
# of snow shows on the xterm, slides down and fades within 5 s.
read -r bx by br brest _ < <(figures | awk '$5 == 1' | sort -k3 -n -r | head -n1)
# Pressed near its top, above the panel.
cx=$(awk -v x="$bx" 'BEGIN {printf "%.0f", x}') cy=$(awk -v y="$by" -v r="$br" 'BEGIN {printf "%.0f", 1024 - y - 2 * r + 3}')
read -r x1 y1 w1 h1 < <(geometry "$(toplevel "$(xterm_id 1)")")
face="$((w1 / 2))x$((h1 - 60))+$((x1 + w1 / 2))+$((y1 + 40))"  # the right half below the title bar
ty=$((y1 + h1 / 2))
blob() { colour_box "$1[$face]" 'rgb(247,250,255)'; }
clean=$(blob "$(shot before-throw)")
xdotool mousemove "$cx" "$cy"
sleep 0.5
xdotool mousedown 1
for i in $(seq 1 10); do
  xdotool mousemove $((cx + (1150 - cx) * i / 10)) $((cy + (ty - cy) * i / 10))
  sleep 0.05
done
# The fling in one xdotool run: a new process for every move would pace them by its start-up time.
fling=(sleep 0.2)
for x in 1100 1050 1000 950 900 850 800 750; do fling+=(mousemove "$x" "$ty" sleep 0.02); done
# The blob slides for about 3 s before it fades, less than two screenshots on a busy machine: the
# probe watches the face from the fling on and tells the lowest row of white on it at each reading.
watcher="$(dirname "$tevra")/tests/tevra_watch_probe"
read -r fx fy <<<"$(echo "$face" | awk -F'[x+]' '{print $3, $4}')"
"$watcher" 7 "$fx" "$fy" "${face%%x*}" "$(echo "$face" | awk -F'[x+]' '{print $2}')" "$artifacts/snowmen-windows-slide.ppm" white \
  >"$artifacts/snowmen-windows-slide.txt" &
watcher_pid=$!
xdotool "${fling[@]}" mouseup 1
# The blob shows once the ball reaches the face (a busy machine may take a moment to draw it).
more() { [ "$1" != none ] && { [ "$clean" = none ] || [ "$(echo "$1" | awk '{print $5}')" -gt $(( $(echo "$clean" | awk '{print $5}') + 400 )) ]; }; }
splat=none
for _ in 1 2 3 4 5 6; do
  splat=$(blob "$(shot splat)")
  more "$splat" && break
  sleep 0.1
done
echo "  the ball at $cx $cy (r $br, on $brest); xterm 1 at $x1 $y1 $w1 $h1; white on its face before: $clean, after: $splat"
if more "$splat"; then
  pass "the thrown ball left a blob on xterm 1's face ($splat)"
else
  fail "no blob on xterm 1's face after the throw ($splat)"; sed 's/^/  tevra: /' "$log" | tail -20
fi
wait "$watcher_pid" || fail "xterm 1's face could not be watched"
convert "$artifacts/snowmen-windows-slide.ppm" "$artifacts/snowmen-windows-slide.png" 2>/dev/null
# Readings with the blob on the face (400 px of white more than before the throw): where its
# bottom was first seen, and the lowest it reached.
read -r first lowest <<<"$(awk -v clean="$(echo "${clean/none/0 0 0 0 0}" | awk '{print $5}')" \
  '$2 > clean + 400 && $3 >= 0 { if (first == "") first = $3; if ($3 > low) low = $3 } END { print (first == "" ? -1 : first), low + 0 }' \
  "$artifacts/snowmen-windows-slide.txt")"
if [ "$first" -ge 0 ] && [ $((lowest - first)) -ge 5 ]; then pass "the blob slid down the face (its bottom row $first -> $lowest; snowmen-windows-slide.png)"
else fail "the blob did not slide down (its bottom row $first -> $lowest)"; fi
sleep 3.5
faded=$(blob "$(shot faded)")
if [ "$faded" = none ] || [ "$(echo "$faded" | awk '{print $5}')" -le $(( $(echo "${clean/none/0 0 0 0 0}" | awk '{print $5}') + 100 )) ]; then
  pass "the blob faded away ($faded)"
else
  fail "the blob is still there after 5 s ($faded)"
fi
if jq -e '[.figures[]?[] | select((.radii | length) == 1)] | length == 2' "$state" >/dev/null 2>&1; then
  pass "the splatted ball left the saved state"
else fail "the saved state still holds $(figures | awk '$5 == 1' | wc -l) balls"; fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log" | tail -20; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM at the end"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

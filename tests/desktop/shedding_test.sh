#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra lets snow pile up at intensity 1.0 with the emitter snowfall (whose piles grow by
# themselves, faster than real flakes fill them); then xterm 3, above the dock, is resized, which
# drops its pile onto the dock and the ground below, and xterm 1 is dragged by its title bar, which
# sheds its snow as it goes. Screenshots before, during and after each; the diagnostic lines tell
# what fell. Last, xterm 2 is dragged back and forth for a while and the CPU seconds per wall
# second of tevra and of the X server meanwhile are printed.
#
#   bash shedding_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "shedding end-to-end" "shedding-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
printf '%s\n' '{"weather.intensity": 1.0, "dock.exact": true, "debug.emitter": true, "debug.debrisLog": true}' \
  >"$home/config/app.tevra.desktop/settings.json"
xserver_pid=$(xserver_sibling)

log="$artifacts/tevra-shedding.log"
: >"$log"
shot() { import -window root "png:$artifacts/shedding-$1.png"; }
shot start  # the bare xterm tops, before any snow
start_tevra "$log"
expect_overlays "$log"
x1=$(xterm_id 1); x2=$(xterm_id 2); x3=$(xterm_id 3)
[ -n "$x1" ] && [ -n "$x2" ] && [ -n "$x3" ] || { fail "an xterm is missing"; exit 1; }

# The piles on xterms 1 and 3 (dragged and resized below) have grown along most of their tops.
top_edge() { local x y w; read -r x y w _ < <(geometry "$(toplevel "$1")"); echo "$((x + 12)) $y $((w - 24))"; }
grown() {
  shot grown || return 1
  local id
  for id in "$x1" "$x3"; do
    [ "$(pile_cover "$artifacts/shedding-grown.png" $(top_edge "$id"))" -ge \
      $(($(pile_cover "$artifacts/shedding-start.png" $(top_edge "$id")) + ${SHEDDING_COVER:-50})) ] || return 1
  done
}
wait_for "${SHEDDING_GROW:-30}" grown || fail "no piles grew on xterms 1 and 3"

# Resizing xterm 3 by far more than 2 pt drops its whole pile.
read -r _ _ w3 h3 < <(geometry "$x3")
xdotool windowsize "$x3" $((w3 - 60)) "$h3"
sleep 0.4
shot resize-during
sleep 0.3
shot resize-later
if wait_for 5 bash -c "grep -q 'window .* resized .*, dropping its pile' '$log' && grep -q '^Tevra debris .*: releasing ' '$log'"; then
  pass "resizing xterm 3 dropped its pile as debris"
else
  fail "no pile fell when xterm 3 was resized"
fi
if wait_for 5 grep -q "lumps landed: .*\(dock\|ground\)" "$log"; then pass "its lumps landed on the dock or the ground"
else fail "no lump of the dropped pile landed below"; fi
shot resize-after

# Dragging xterm 1 by its title bar sheds its snow. Fast moves in one call, so that a busy machine
# does not turn the drag into a slow slide.
read -r fx fy fw _ < <(geometry "$(toplevel "$x1")")
released_before=$(grep -c "^Tevra debris .*: releasing " "$log")
moves=()
for step in $(seq 1 12); do moves+=(mousemove $((fx + fw / 2 + step * 40)) $((fy + 8 + step * 8)) sleep 0.02); done
xdotool mousemove $((fx + fw / 2)) $((fy + 8)) mousedown 1 "${moves[@]:0:18}"
shot drag-during
xdotool "${moves[@]:18}" mouseup 1
if wait_for 5 grep -q "window .* dragging frame" "$log"; then pass "the drag of xterm 1 was seen as dragging"
else fail "the drag of xterm 1 was never seen"; fi
wait_for 5 bash -c "[ \$(grep -c '^Tevra debris .*: releasing ' '$log') -gt $released_before ]"
shot drag-after
released=$(($(grep -c "^Tevra debris .*: releasing " "$log") - released_before))
if [ "$released" -ge 1 ]; then pass "dragging shed snow ($released releases)"
else fail "dragging shed no snow"; fi

# CPU while xterm 2 is dragged back and forth by its title bar.
read -r fx fy fw _ < <(geometry "$(toplevel "$x2")")
seconds=${SHEDDING_SECONDS:-12}
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N); c0=$(cpu_ticks "$tevra_pid"); s0=$(cpu_ticks "${xserver_pid:-$$}")
xdotool mousemove $((fx + fw / 2)) $((fy + 8)) mousedown 1
end=$((SECONDS + seconds))
dir=1
while [ $SECONDS -lt $end ]; do
  for step in $(seq 1 15); do xdotool mousemove_relative -- $((dir * 12)) 0; sleep 0.03; done
  dir=$((-dir))
done
xdotool mouseup 1
t1=$(date +%s.%N); c1=$(cpu_ticks "$tevra_pid"); s1=$(cpu_ticks "${xserver_pid:-$$}")
awk -v c="$((c1 - c0))" -v x="$((s1 - s0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
  'BEGIN { t = t1 - t0; printf "cpu while dragging for %.0f s: tevra %.3f  Xvfb %.3f  CPU s per wall s\n", t, c / hz / t, x / hz / t }'
shot end

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running while windows shed their snow"
else fail "tevra died"; sed 's/^/  tevra: /' "$log" | tail -n 40; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the windows shed their snow"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

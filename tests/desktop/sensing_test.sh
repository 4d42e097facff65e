#!/usr/bin/env bash
# End to end on a private virtual desktop: the window tracker follows real windows moved with
# xdotool, the dock geometry finds tint2's bar, and the real tevra with "debug.outlines" draws the
# tracked windows' outlines and open top edges over them.
#
#   bash sensing_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "sensing end-to-end" "sensing-desktop.png" "$@"

# ---- inside the virtual desktop ----
probe="$(dirname "$tevra")/tests/tevra_sensing_probe"
[ -x "$probe" ] || { fail "no sensing probe at $probe"; exit 1; }
private_home

x1=$(xterm_id 1)
[ -n "$x1" ] || { fail "xterm 1 is missing"; exit 1; }

# The tracked frame of xterm 1 follows each move (frames include the window manager's frame).
expect_frames_follow "$probe" "$x1" 'select(.tracked) | .tracked[] | select(.id == $id) | .frame' \
  "tracked xterm 1" "300 200" "40 420"
out=$probe_out

# The dock geometry: tint2's real bar, read from the dock window.
dock_id=$(xdotool search --class tint2 2>/dev/null | head -n1)
read -r dx dy dw dh < <(geometry "$dock_id")
want=$(to_global "$dx" "$dy" "$dw" "$dh")
got=$(echo "$out" | jq -r 'select(has("dockInfo")) | .dockInfo | if . == null then "none"
                           else (.bar | map(round) | join(" ")) end')
if [ "$got" = "$want" ]; then pass "dock bar at $got"
else fail "dock bar: got '$got', want '$want'"; fi
shown=$(echo "$out" | jq -r 'select(has("dockBarShown")) | .dockBarShown')
if [ "$shown" = "true" ]; then pass "dock bar shown"; else fail "dockBarShown is '$shown'"; fi

# A move reaches the tracker at once: within one frame (1/60 s) of the ConfigureNotify, not at the
# next idle tick; and the main thread never waits on the X server while windows sit or are dragged.
follow="$(dirname "$tevra")/tests/tevra_follow_probe"
[ -x "$follow" ] || { fail "no follow probe at $follow"; exit 1; }
fifo="$home/follow.in"
mkfifo "$fifo"
"$follow" "$x1" <"$fifo" >"$artifacts/follow.jsonl" 2>"$artifacts/follow.log" &
follow_pid=$!
exec 5>"$fifo"
if wait_for 10 grep -q '"ready"' "$artifacts/follow.jsonl"; then
  for pos in "120 140" "520 160" "300 380" "700 240" "260 200"; do
    sleep 0.7  # the tracker is back to its idle cadence
    read -r x y <<<"$pos"
    xdotool windowmove "$x1" "$x" "$y"
  done
  sleep 0.7
  # A drag by the title bar, as a user makes it.
  read -r fx fy fw fh < <(geometry "$(toplevel "$x1")")
  xdotool mousemove $((fx + fw / 2)) $((fy + 8)) mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((fx + fw / 2 + step * 15)) $((fy + 8 + step * 6)); sleep 0.05
  done
  xdotool mouseup 1
  sleep 1
  # A minute of idle desktop, when asked for (TEVRA_E2E_IDLE_SECONDS); the test itself waits 5 s.
  sleep "${TEVRA_E2E_IDLE_SECONDS:-5}"
else
  fail "the follow probe never listed xterm 1"
fi
exec 5>&-
wait_for 10 bash -c '! kill -0 '"$follow_pid"' 2>/dev/null' || kill -KILL "$follow_pid"
moves=$(jq -r 'select(has("latencyMs")) | .latencyMs' "$artifacts/follow.jsonl" | head -n 5)
echo "  move latencies (ms): $(echo $moves)"
if [ "$(echo "$moves" | grep -c .)" -lt 5 ]; then fail "the follow probe saw $(echo "$moves" | grep -c .) of 5 moves"
elif echo "$moves" | awk '$1 == "null" {bad = 1} END {exit !bad}'; then
  fail "a move never reached the tracker: $(echo $moves)"
else pass "each move reached the tracker (latencies above are a measurement, not a check)"; fi
trips=$(jq -r 'select(has("mainRoundTrips")) | .mainRoundTrips' "$artifacts/follow.jsonl")
echo "  $(jq -c 'select(has("mainRoundTrips"))' "$artifacts/follow.jsonl")"
if [ "$trips" = "0" ]; then pass "no X round trip on the main thread while idle and during a drag"
else fail "the main thread waited on the X server $trips times"; fi

# The real program with the outlines switched on.
mkdir -p "$home/config/app.tevra.desktop"
echo '{"debug.outlines": true}' >"$home/config/app.tevra.desktop/settings.json"
: >"$artifacts/sensing-tevra.log"
start_tevra "$artifacts/sensing-tevra.log"
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no overlays"
  sed 's/^/  tevra: /' "$artifacts/sensing-tevra.log"
  exit 1
fi
xdotool windowmove "$x1" 200 300
shot="$artifacts/sensing-outlines.png"
# Blue outline one pixel inside the left edge, halfway down; green open edge 2 px above the top;
# both once the moved window's outline has been drawn.
outlined() {
  import -window root "png:$shot" || return 1
  read -r fx fy fw fh < <(geometry "$(toplevel "$x1")")
  read -r r g b < <(pixel "$shot" $((fx + 1)) $((fy + fh / 2)))
  read -r tr tg tb < <(pixel "$shot" $((fx + fw / 2)) $((fy - 2)))
  [ "$b" -gt 180 ] && [ "$r" -lt 90 ] && [ "$tg" -gt 150 ] && [ "$tr" -lt 120 ] && [ "$tb" -lt 150 ]
}
wait_for 5 outlined
if [ "$b" -gt 180 ] && [ "$r" -lt 90 ]; then pass "blue outline on xterm 1 ($r $g $b)"
else fail "no blue outline at the left edge of xterm 1 (got $r $g $b)"; fi
if [ "$tg" -gt 150 ] && [ "$tr" -lt 120 ] && [ "$tb" -lt 150 ]; then pass "green open edge on xterm 1 ($tr $tg $tb)"
else fail "no green open edge above xterm 1 (got $tr $tg $tb)"; fi

kill -TERM "$tevra_pid"
wait_for 10 bash -c '! kill -0 '"$tevra_pid"' 2>/dev/null' || fail "tevra did not stop on SIGTERM"
[ "$failures" -eq 0 ]

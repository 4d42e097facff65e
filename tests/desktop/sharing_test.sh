#!/usr/bin/env bash
# End to end: two Tevras of one user at once, one on the private virtual desktop and one on a second
# X server (as a local session beside a VNC or nested one), sharing one home's saved state. Each
# opens Advent doors by itself (its own calendar date: 9 December 2025 here, 4 December 2024
# there); state.json must end up with both sets, also after both quit. Without the merge under the
# file's lock, each instance rewrites the whole file from memory and only one set survives.
#
#   bash sharing_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "two instances sharing one home end-to-end" "sharing-desktop.png" "$@"

# ---- inside the virtual desktop ----
private_home
other_xvfb=""
other_pid=""
trap 'for p in $other_pid $other_xvfb; do kill -KILL "$p" 2>/dev/null; done
      if [ -n "$tevra_pid" ]; then kill -KILL "$tevra_pid" 2>/dev/null; fi; rm -rf "$home"' EXIT

# The second X server picks a free display number itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/other-display" >/dev/null 2>&1 &
other_xvfb=$!
wait_for 10 test -s "$home/other-display" || { fail "the second X server did not start"; exit 1; }
other=":$(head -n1 "$home/other-display")"

state="$home/data/app.tevra.desktop/state.json"
for who in a b; do mkdir -p "$home/config-$who/app.tevra.desktop"; done
printf '{"debug.openCalendar": true, "debug.date": "2025-12-09", "weather.enabled": false}\n' \
  >"$home/config-a/app.tevra.desktop/settings.json"
printf '{"debug.openCalendar": true, "debug.date": "2024-12-04", "weather.enabled": false}\n' \
  >"$home/config-b/app.tevra.desktop/settings.json"

log_a="$artifacts/sharing-a.log"
log_b="$artifacts/sharing-b.log"
: >"$log_a"
: >"$log_b"
run() {  # run <config> <display> <log>
  env HOME="$home" XDG_CONFIG_HOME="$home/$1" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
    DISPLAY="$2" TEVRA_LOG_STDERR=1 "$tevra" >>"$3" 2>&1 &
}
run config-a "$DISPLAY" "$log_a"
tevra_pid=$!
run config-b "$other" "$log_b"
other_pid=$!

doors() { jq -r "[.openedEvents[] | select(.seasonYear == $1)] | length" "$state" 2>/dev/null || echo 0; }
rewards() { jq -r '.collectibles | length' "$state" 2>/dev/null || echo 0; }
both_sets() { [ "$(doors 2025)" = 8 ] && [ "$(doors 2024)" = 3 ]; }
calendar_on() { DISPLAY=$1 xdotool search --onlyvisible --name '^Advent Calendar$' >/dev/null 2>&1; }

wait_for 30 calendar_on "$DISPLAY" || fail "no calendar on the first display"
wait_for 30 calendar_on "$other" || fail "no calendar on the second display"
if wait_for 40 both_sets; then pass "state.json holds both instances' doors (8 of 2025, 3 of 2024)"
else fail "state.json holds $(doors 2025) doors of 2025 and $(doors 2024) of 2024, not 8 and 3"; fi
sleep 1.5  # the last flips settle
import -window root "png:$artifacts/sharing-first.png"
DISPLAY="$other" import -window root "png:$artifacts/sharing-second.png"

kill -TERM "$other_pid"
if wait_for 15 bash -c "! kill -0 $other_pid 2>/dev/null"; then
  wait "$other_pid"; code=$?
  [ "$code" -eq 0 ] && pass "the second instance quit" || fail "the second instance exited with $code"
else
  fail "the second instance did not quit"
fi
other_pid=""
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM" "$log_a" 1
if both_sets; then pass "both sets are still saved after both quit ($(rewards) rewards)"
else fail "after quitting state.json holds $(doors 2025) doors of 2025 and $(doors 2024) of 2024"; fi
if [ "$(rewards)" = 8 ]; then pass "each reward is owned once"; else fail "$(rewards) rewards owned, not 8"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  for l in "$log_a" "$log_b"; do sed "s|^|  $(basename "$l"): |" "$l" | tail -15; done
  exit 1
fi
exit 0

#!/usr/bin/env bash
# End to end: the X server under a running Tevra goes away (killed outright, as a crashed or
# closed VNC or nested session). Tevra must still run its termination step, save what it holds and
# say so in a line of its own ("the X display went away; saved and quitting") before it ends, and
# leave complete files behind. Tevra runs on a second X server of its own, started and killed here
# (the session's own X server stays for the screenshots); its calendar opens doors one after another
# (debug.openCalendar at 24 December) so that changes are being saved when the display goes.
#
#   bash display_lost_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "lost X display end-to-end" "display-lost-desktop.png" "$@"

# ---- inside the virtual desktop ----
private_home
doomed=""
trap 'if [ -n "$doomed" ]; then kill -KILL "$doomed" 2>/dev/null; fi
      if [ -n "$tevra_pid" ]; then kill -KILL "$tevra_pid" 2>/dev/null; fi; rm -rf "$home"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/display" >/dev/null 2>&1 &
doomed=$!
wait_for 10 test -s "$home/display" || { fail "the second X server did not start"; exit 1; }
display=":$(head -n1 "$home/display")"

config="$home/config/app.tevra.desktop"
state="$home/data/app.tevra.desktop/state.json"
mkdir -p "$config"
printf '{"debug.openCalendar": true, "debug.date": "2025-12-24", "weather.enabled": false}\n' >"$config/settings.json"
log="$artifacts/display-lost.log"
: >"$log"
env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
  DISPLAY="$display" TEVRA_LOG_STDERR=1 "$tevra" >>"$log" 2>&1 &
tevra_pid=$!

doors() { jq -r '.openedEvents | length' "$state" 2>/dev/null || echo 0; }
some_doors() { [ "$(doors)" -ge 3 ]; }
if wait_for 40 some_doors; then pass "doors are opening ($(doors) saved)"
else fail "no doors opened on the second display ($(doors))"; fi
DISPLAY="$display" import -window root "png:$artifacts/display-lost-before.png"

kill -KILL "$doomed"
wait "$doomed" 2>/dev/null
doomed=""
if wait_for 20 bash -c "! kill -0 $tevra_pid 2>/dev/null"; then
  wait "$tevra_pid"; code=$?
  pass "tevra ended with status $code when its display went away"
else
  fail "tevra still runs 20 s after its display went away"
  kill -KILL "$tevra_pid"
fi
tevra_pid=""

if grep -q 'Tevra: the X display went away; saved and quitting' "$log"; then pass "our own line is in the log"
else fail "no line of our own about the lost display in the log"; fi
if grep -q 'Tevra: terminating' "$log"; then pass "the termination step ran"
else fail "the termination step did not run"; fi
if jq -e '.schemaVersion == 1' "$state" >/dev/null 2>&1; then pass "state.json is complete ($(doors) doors)"
else fail "state.json is not a complete file: '$(head -c 200 "$state")'"; fi
if jq -e '."debug.date" == "2025-12-24"' "$config/settings.json" >/dev/null 2>&1; then pass "settings.json is complete"
else fail "settings.json is not complete: '$(head -c 200 "$config/settings.json")'"; fi
leftovers=$(find "$config" "$(dirname "$state")" -name '.*.json.??????' | wc -l)
if [ "$leftovers" -eq 0 ]; then pass "no temporaries left"; else fail "$leftovers temporaries left behind"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi
exit 0

#!/usr/bin/env bash
# End to end, the whole program once through: start, snow falling on both monitors, a monitor taken
# away and another added, quit on SIGTERM with status 0. Run on the sanitizer build (scripts/test
# does, on build-asan) it fails on any AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer
# finding at any moment of the run, leaks at exit included; lsan.supp lists the system libraries'
# own. On the plain build it is an ordinary start-to-quit run.
#
#   bash whole_run_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 300 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
if [ "${3:-}" != "--inside" ]; then
  run_inside_desktop "whole program end-to-end" "$2/whole-run-desktop.png" "$1" "$2" 280
  exit $?
fi
tevra=$1
artifacts=$2

# ---- inside the virtual desktop ----
private_home
log="$artifacts/whole-run.log"
: >"$log"
start_tevra "$log" TEVRA_DEBUG_DRAWING=1 \
  ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$here/../sanitizers/lsan.supp:print_suppressions=0"
overlays() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null; }
overlay_count() { overlays | wc -l; }
two_overlays() { [ "$(overlay_count)" -ge 2 ]; }
if wait_for 60 two_overlays; then pass "tevra shows an overlay on each monitor"
else fail "tevra showed $(overlay_count) overlays"; sed 's/^/  tevra: /' "$log" | tail -30; exit 1; fi

# Snow: the picture of each monitor keeps changing while nothing else moves.
snowing_on() {
  import -window root "png:$artifacts/whole-run-a.png"
  sleep 0.5
  import -window root "png:$artifacts/whole-run-b.png"
  [ "$(changed_pixels "$1" "$artifacts/whole-run-a.png" "$artifacts/whole-run-b.png")" -ge 200 ]
}
for half in left right; do
  if wait_for 60 snowing_on "$half"; then pass "snow falls on the $half monitor"
  else fail "no snow falling on the $half monitor"; fi
done
cp "$artifacts/whole-run-b.png" "$artifacts/whole-run-snow.png"

# A monitor goes away and another comes.
xrandr --delmonitor tevra-right >/dev/null
one_overlay() { [ "$(overlay_count)" -eq 1 ]; }
if wait_for 30 one_overlay; then pass "the removed monitor's overlay went away"
else fail "$(overlay_count) overlays after a monitor went away"; fi
xrandr --setmonitor tevra-narrow 1280/338x768/203+1280+0 none >/dev/null
if wait_for 30 two_overlays; then pass "the added monitor got its overlay"
else fail "$(overlay_count) overlays after a monitor came"; fi
import -window root "png:$artifacts/whole-run-monitors.png"

kill -TERM "$tevra_pid"
pid=$tevra_pid
if wait_for 60 bash -c "! kill -0 $pid 2>/dev/null"; then
  wait "$pid"; code=$?
  if [ "$code" -eq 0 ]; then pass "tevra quit with status 0"; else fail "tevra exited with $code"; fi
else
  fail "tevra did not quit within 60 s"
  kill -KILL "$pid"
fi
tevra_pid=""
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  fail "a sanitizer reported a finding"
  grep -A30 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -60
else
  pass "no sanitizer finding"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1; }
exit 0

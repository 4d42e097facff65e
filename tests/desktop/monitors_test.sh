#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors made with `xrandr --setmonitor`): the right
# monitor is removed and added again while tevra runs, twice (once after a pause, once at once).
# Its overlay must go with it and come back: the X server sends no RandR notice for these monitors,
# only the root window's ConfigureNotify that xrandr's screen-size request makes, and tevra reads
# the monitor list again on it. Snow must fall on the right half again (look at
# monitors-readded.png).
#
#   bash monitors_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "monitor removed and added again" monitors-desktop.png "$@"

# ---- inside the virtual desktop ----

private_home
: >"$artifacts/monitors-tevra.log"
start_tevra_shown "$artifacts/monitors-tevra.log"

overlays() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null | wc -l; }
right=(tevra-right 1280/338x1024/270+1280+0 none)

for pause in 1 0; do
  xrandr --delmonitor tevra-right
  if wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 1 ]'; then
    pass "one overlay once the right monitor is gone (pause $pause s)"
  else
    fail "still $(overlays) overlays after the right monitor went (pause $pause s)"
  fi
  [ "$pause" -gt 0 ] && sleep "$pause"
  xrandr --setmonitor "${right[@]}"
  if wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
    pass "two overlays again once the right monitor is back (pause $pause s)"
  else
    fail "$(overlays) overlay(s) after the right monitor came back (pause $pause s)"
    tail -n 5 "$artifacts/monitors-tevra.log" | sed 's/^/  tevra: /'
  fi
done

# Snow falling on the re-added monitor: the right half changes between two screenshots a second
# apart (a window the manager moved off the monitor, or a still overlay, does not).
falls_right() {
  import -window root "png:$artifacts/monitors-readded-1.png" 2>/dev/null || return 1
  sleep 1
  import -window root "png:$artifacts/monitors-readded.png" 2>/dev/null || return 1
  [ "$(changed_pixels right "$artifacts/monitors-readded-1.png" "$artifacts/monitors-readded.png")" -gt 300 ]
}
if wait_for 20 falls_right; then pass "snow falls on the re-added monitor"
else fail "no snow falls on the re-added monitor (see monitors-readded.png)"; fi
if [ "$(grep -c 'overlay panel(s)' "$artifacts/monitors-tevra.log")" -ge 3 ] &&
   grep 'overlay panel(s)' "$artifacts/monitors-tevra.log" | tail -n1 | grep -q 'Tevra: 2 overlay'; then
  pass "the log follows the monitors: $(grep 'overlay panel(s)' "$artifacts/monitors-tevra.log" | tail -n1)"
else
  fail "the log did not follow the monitors"
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

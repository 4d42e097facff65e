#!/usr/bin/env bash
# End to end on a private virtual desktop: one Tevra per user and display. A second start while the
# first runs says "Tevra is already running.", exits 0 and touches no file, and the desktop still
# shows one overlay per monitor and one tray icon. The first quits with status 0 and "Tevra:
# stopped" on SIGHUP, unless started with SIGHUP ignored (nohup); a lock left by a killed Tevra blocks no start; a start clears the temporaries
# an interrupted save left behind; a FIFO as the settings file does not hold up the start; the lock's
# messages reach the terminal.
#
#   bash instance_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/lib.sh"
enter_desktop "single instance end-to-end" instance-desktop.png "$@"

# ---- inside the virtual desktop ----

private_home
log="$artifacts/instance-tevra.log"
config="$home/config/app.tevra.desktop"
data="$home/data/app.tevra.desktop"
mkdir -p "$config" "$data"

overlay_count() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null | wc -l; }
tray_icons() { xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/' | wc -l; }
monitors=$(xrandr --listmonitors | awk 'NR > 1' | wc -l)
enough_overlays() { [ "$(overlay_count)" -ge "$monitors" ]; }
no_overlays() { [ "$(overlay_count)" -eq 0 ]; }
has_tray_icon() { [ "$(tray_icons)" -ge 1 ]; }
shows_overlays() { wait_for 15 enough_overlays; }
# Leftovers of a save killed before its rename, last written five minutes ago.
plant_leftovers() {
  printf '{"weather.int' >"$config/.settings.json.K1ll3d"
  printf '{"schemaVer' >"$data/.state.json.K1ll3d"
  touch -d '5 minutes ago' "$config/.settings.json.K1ll3d" "$data/.state.json.K1ll3d"
}
# Every file of the two folders with its size and modification time.
snapshot() { find "$config" "$data" -printf '%p %s %T@ %y\n' | sort; }

: >"$log"
plant_leftovers
start_tevra "$log" TEVRA_DEBUG_DRAWING=1
if ! shows_overlays; then
  fail "the first tevra showed $(overlay_count) overlay(s) for $monitors monitors"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi
if [ ! -e "$config/.settings.json.K1ll3d" ] && [ ! -e "$data/.state.json.K1ll3d" ]; then
  pass "the start removed the leftover temporaries of both folders"
else
  fail "leftover temporaries survived the start: $(ls -A "$config" "$data" | tr '\n' ' ')"
fi
wait_for 10 has_tray_icon || fail "no tray icon of the first tevra"

# A second start: the message, status 0, within its usual time, and no file touched.
plant_leftovers
before=$(snapshot)
second_err="$artifacts/instance-second.err"
start=$SECONDS
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
  TEVRA_DEBUG_DRAWING=1 timeout 20 "$tevra" >/dev/null 2>"$second_err"
code=$?
if [ "$code" -eq 0 ]; then pass "the second start exited with 0 after $((SECONDS - start)) s"
else fail "the second start exited with $code"; fi
if grep -qx 'Tevra is already running.' "$second_err"; then pass "the second start said it is already running"
else fail "the second start said: '$(cat "$second_err")'"; fi
if [ "$(snapshot)" = "$before" ]; then pass "the second start touched no file"
else fail "the second start changed the folders: $(diff <(echo "$before") <(snapshot) | tr '\n' ' ')"; fi
sleep 2
if kill -0 "$tevra_pid" 2>/dev/null; then pass "the first tevra runs on"; else fail "the first tevra ended"; fi
if [ "$(overlay_count)" -eq "$monitors" ]; then pass "still one overlay per monitor ($monitors)"
else fail "$(overlay_count) overlays for $monitors monitors after the second start"; fi
icons=$(tray_icons)
if [ "$icons" -eq 1 ]; then pass "one tray icon"; else fail "$icons tray icons after the second start"; fi
import -window root "png:$artifacts/instance-two-starts.png"

# SIGHUP, as at the end of the session: the quit path runs.
kill -HUP "$tevra_pid"
stops_with_zero "on SIGHUP" "$log" 1
if grep -q 'Tevra: stopped' "$log"; then pass "the log says Tevra: stopped"
else fail "no 'Tevra: stopped' in the log after SIGHUP"; fi

# A tevra killed outright leaves its lock file; the next start is not held up by it.
start_tevra "$log" TEVRA_DEBUG_DRAWING=1
if shows_overlays; then
  kill -KILL "$tevra_pid"
  wait "$tevra_pid" 2>/dev/null
  wait_for 10 no_overlays
  start_tevra "$log" TEVRA_DEBUG_DRAWING=1
  if shows_overlays; then pass "a start after kill -9 runs"; else fail "no overlays after a start that followed kill -9"; fi
  kill -TERM "$tevra_pid"
  stops_with_zero "on SIGTERM after kill -9"
else
  fail "tevra did not start after a SIGHUP quit"
fi

# Started with SIGHUP ignored (nohup): the end of the terminal leaves it running.
trap '' HUP
start_tevra "$log" TEVRA_DEBUG_DRAWING=1
trap - HUP
if shows_overlays; then
  kill -HUP "$tevra_pid"
  sleep 2
  if kill -0 "$tevra_pid" 2>/dev/null; then pass "a tevra started under nohup runs on after SIGHUP"
  else fail "a tevra started under nohup quit on SIGHUP"; fi
  kill -TERM "$tevra_pid"
  stops_with_zero "on SIGTERM after an ignored SIGHUP"
else
  fail "tevra did not start with SIGHUP ignored"
fi

# A FIFO in place of the settings file: the start goes on, says why, and leaves the FIFO.
rm -f "$config/settings.json"
mkfifo "$config/settings.json"
: >"$log"
start=$SECONDS
start_tevra "$log" TEVRA_DEBUG_DRAWING=1
if shows_overlays; then pass "with a FIFO as settings.json tevra started in $((SECONDS - start)) s"
else fail "with a FIFO as settings.json tevra showed $(overlay_count) overlay(s)"; fi
if grep -q 'settings file .* is not a regular file' "$log"; then pass "the log gives the reason"
else fail "no reason for the FIFO in the log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with a FIFO as settings.json"
if [ -p "$config/settings.json" ]; then pass "the FIFO is left where it was"; else fail "the FIFO was replaced or moved"; fi

# A lock file that cannot be opened (a link, never followed): the lock's own message reaches the
# terminal, as every message does under TEVRA_LOG_STDERR, also the ones before the program is set up.
rm -f "$config/settings.json"
runtime="$home/runtime"
mkdir -m 700 -p "$runtime"
ln -s /nonexistent "$runtime/tevra-display-$(echo "${DISPLAY%%.*}" | tr -c 'A-Za-z0-9.\n-' '_').lock"
early_err="$artifacts/instance-early.err"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$runtime" \
  TEVRA_LOG_STDERR=1 TEVRA_DEBUG_DRAWING=1 "$tevra" >/dev/null 2>"$early_err" &
tevra_pid=$!
lock_said() { grep -q 'no lock against a second start' "$early_err"; }
if wait_for 15 lock_said; then pass "the lock's message reached the terminal"
else fail "the lock's message is missing on the terminal: '$(head -c 300 "$early_err")'"; fi
shows_overlays || fail "tevra did not start without a lock"
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM without a lock"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi
exit 0

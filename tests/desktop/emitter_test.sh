#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors): the real tevra with "debug.emitter" on
# draws its snow with the particle engine, its toys and decorations home. Snow must show on both
# monitors against the desktop without tevra, and fall (a later screenshot differs). Also prints
# the CPU tevra and the X server use meanwhile (cores), for the record.
#
#   bash emitter_test.sh <path-to-tevra> <artifacts-dir>
#
# EMITTER_SETTINGS adds settings members ('"weather.enabled": false' must fail the test).
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "emitter snowfall end-to-end" emitter-desktop.png "$@"

# ---- inside the virtual desktop ----

# Toys and decorations stay home: the desktop without tevra is then the baseline of its snow.
private_home
read_bare_frames
mkdir -p "$home/config/app.tevra.desktop"
printf '{%s, "debug.emitter": true%s}\n' "$quiet_toys" "${EMITTER_SETTINGS:+, $EMITTER_SETTINGS}" \
  >"$home/config/app.tevra.desktop/settings.json"
xserver_pid=$(xserver_sibling)

import -window root "png:$artifacts/emitter-none.png"
: >"$artifacts/emitter-tevra.log"
start_tevra_shown "$artifacts/emitter-tevra.log"

# Prewarmed: the screens fill with snow at once; wait until both monitors show it. The counts are
# kept for the checks below (each is a whole-screen comparison: slow on a busy machine).
declare -A shown moved
snow_shown() {
  import -window root "png:$artifacts/emitter-snow-1.png" || return 1
  shown[left]=$(bare_changed_pixels left "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")
  shown[right]=$(bare_changed_pixels right "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")
  [ "${shown[left]:-0}" -gt 300 ] && [ "${shown[right]:-0}" -gt 300 ]
}
wait_for 15 snow_shown
# Falling: a later screenshot differs from the first; the X server's own clock spaces the two.
moved_on() {
  import -window root "png:$artifacts/emitter-snow-2.png" || return 1
  moved[left]=$(bare_changed_pixels left "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")
  moved[right]=$(bare_changed_pixels right "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")
  [ "${moved[left]:-0}" -gt 300 ] && [ "${moved[right]:-0}" -gt 300 ]
}
wait_for 10 moved_on
for half in left right; do
  if [ "${shown[$half]:-0}" -gt 300 ]; then pass "snow on the $half monitor (${shown[$half]} pixels)"
  else fail "no snow on the $half monitor (${shown[$half]:-0} pixels changed)"; fi
  if [ "${moved[$half]:-0}" -gt 300 ]; then pass "snow falls on the $half monitor (${moved[$half]} pixels moved)"
  else fail "the snow stands still on the $half monitor (${moved[$half]:-0} pixels moved)"; fi
done

if [ -n "$xserver_pid" ]; then
  echo "cpu with the emitter snowfall: tevra and X server $(cores_over 4 "$tevra_pid" "$xserver_pid") cores"
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors): the real tevra with "debug.emitter" on
# draws its snow with the particle engine, its toys and decorations home. Snow must show on both
# monitors against the desktop without tevra, and fall (a later screenshot differs). Also prints
# the CPU tevra and the X server use meanwhile (cores), for the record.
#
#   bash emitter_test.sh <path-to-tevra> <artifacts-dir>
#
# EMITTER_SETTINGS adds settings members ('"weather.enabled": false' must fail the test).
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 600 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "emitter snowfall end-to-end" emitter-desktop.png "$@"

# ---- inside the virtual desktop ----

# Toys and decorations stay home: the desktop without tevra is then the baseline of its snow.
private_home
mkdir -p "$home/config/app.tevra.desktop"
printf '{%s, "debug.emitter": true%s}\n' "$quiet_toys" "${EMITTER_SETTINGS:+, $EMITTER_SETTINGS}" \
  >"$home/config/app.tevra.desktop/settings.json"
xserver_pid=$(xserver_sibling)

import -window root "png:$artifacts/emitter-none.png"
: >"$artifacts/emitter-tevra.log"
start_tevra_shown "$artifacts/emitter-tevra.log"

# Prewarmed: the screens fill with snow at once; wait until both monitors show it.
snow_shown() {
  import -window root "png:$artifacts/emitter-snow-1.png" || return 1
  [ "$(bare_changed_pixels left "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")" -gt 300 ] &&
    [ "$(bare_changed_pixels right "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")" -gt 300 ]
}
wait_for 15 snow_shown
# Falling: a later screenshot differs from the first; the X server's own clock spaces the two.
moved_on() {
  import -window root "png:$artifacts/emitter-snow-2.png" || return 1
  [ "$(bare_changed_pixels left "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")" -gt 300 ] &&
    [ "$(bare_changed_pixels right "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")" -gt 300 ]
}
wait_for 10 moved_on
for half in left right; do
  shown=$(bare_changed_pixels "$half" "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")
  moved=$(bare_changed_pixels "$half" "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")
  if [ "$shown" -gt 300 ]; then pass "snow on the $half monitor ($shown pixels)"
  else fail "no snow on the $half monitor ($shown pixels changed)"; fi
  if [ "$moved" -gt 300 ]; then pass "snow falls on the $half monitor ($moved pixels moved)"
  else fail "the snow stands still on the $half monitor ($moved pixels moved)"; fi
done

if [ -n "$xserver_pid" ]; then
  echo "cpu with the emitter snowfall: tevra and X server $(cores_over 4 "$tevra_pid" "$xserver_pid") cores"
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

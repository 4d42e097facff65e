#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors): the real tevra with "debug.emitter" on
# draws its snow with the particle engine. Snow must show and fall on both monitors (it moves
# between two screenshots a second apart). Also prints the CPU tevra and the X server use
# meanwhile (cores), for the record.
#
#   bash emitter_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "emitter snowfall end-to-end" emitter-desktop.png "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
printf '{"debug.emitter": true}\n' >"$home/config/app.tevra.desktop/settings.json"
xserver_pid=$(xserver_sibling)

sleep 2
import -window root "png:$artifacts/emitter-none.png"
: >"$artifacts/emitter-tevra.log"
start_tevra "$artifacts/emitter-tevra.log"
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no overlay on each monitor"
  sed 's/^/  tevra: /' "$artifacts/emitter-tevra.log"
  exit 1
fi
sleep 4  # prewarmed: the screens are full of snow at once; this lets the first frames settle

import -window root "png:$artifacts/emitter-snow-1.png"
sleep 1
import -window root "png:$artifacts/emitter-snow-2.png"
for half in left right; do
  shown=$(changed_pixels "$half" "$artifacts/emitter-none.png" "$artifacts/emitter-snow-1.png")
  moved=$(changed_pixels "$half" "$artifacts/emitter-snow-1.png" "$artifacts/emitter-snow-2.png")
  if [ "$shown" -gt 300 ]; then pass "snow on the $half monitor ($shown pixels)"
  else fail "no snow on the $half monitor ($shown pixels changed)"; fi
  if [ "$moved" -gt 300 ]; then pass "snow falls on the $half monitor ($moved pixels moved in 1 s)"
  else fail "the snow stands still on the $half monitor ($moved pixels moved in 1 s)"; fi
done

if [ -n "$xserver_pid" ]; then
  echo "cpu with the emitter snowfall: tevra and X server $(cores_over 10 "$tevra_pid" "$xserver_pid") cores"
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

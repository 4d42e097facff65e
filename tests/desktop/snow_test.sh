#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors): tevra_snow_probe lets it snow with the
# winter flake renderer at intensity 0.35 and then 1.0. Snow must show on both monitors, visibly
# denser at 1.0. Also prints the CPU the probe and the X server use meanwhile (cores), and the X
# server's alone, for the record.
#
#   bash snow_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
probe="$(dirname "$1")/tests/tevra_snow_probe"

source "$here/lib.sh"

if [ ! -x "$probe" ]; then echo "FAIL: no snow probe at '$probe'"; exit 1; fi
enter_desktop "snow end-to-end" snow-desktop.png "$@"

# ---- inside the virtual desktop ----

probe_workdir snow

xserver_pid=$(xserver_sibling)
[ -n "$xserver_pid" ] || echo "note: X server process not found; no CPU figures"

sleep 2
import -window root "png:$artifacts/snow-none.png"
if [ -n "$xserver_pid" ]; then
  echo "cpu without snow: X server $(cores_over 8 "$xserver_pid") cores"
fi

declare -A count
for intensity in 0.35 1.0; do
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in"
  "$probe" "$intensity" <"$work/in" >"$work/out" 2>"$artifacts/snow-probe-$intensity.log" &
  probe_pid=$!
  exec 3>"$work/in"
  if ! wait_for 15 grep -q '^ready ' "$work/out"; then
    fail "the snow probe did not start at $intensity"; cat "$artifacts/snow-probe-$intensity.log"; exit 1
  fi
  sleep 3
  shot="$artifacts/snow-$intensity.png"
  import -window root "png:$shot"
  for half in left right; do
    count[$intensity-$half]=$(changed_pixels "$half" "$artifacts/snow-none.png" "$shot")
    if [ "${count[$intensity-$half]}" -gt 300 ]; then
      pass "snow on the $half monitor at $intensity (${count[$intensity-$half]} pixels)"
    else
      fail "no snow on the $half monitor at $intensity (${count[$intensity-$half]} pixels changed)"
    fi
  done
  if [ -n "$xserver_pid" ]; then
    echo "cpu at intensity $intensity: probe and X server $(cores_over 8 "$probe_pid" "$xserver_pid") cores"
  fi
  kill -0 "$probe_pid" 2>/dev/null && pass "the probe keeps running at $intensity" || fail "the probe died at $intensity"
  echo quit >&3
  exec 3>&-
  wait_for 10 bash -c "! kill -0 $probe_pid 2>/dev/null" || fail "the probe did not quit at $intensity"
  probe_pid=""
  sleep 1
done

for half in left right; do
  low=${count[0.35-$half]} high=${count[1.0-$half]}
  if [ "$high" -gt $((low * 3 / 2)) ]; then pass "denser snow at 1.0 on the $half monitor ($low -> $high)"
  else fail "snow at 1.0 not denser than at 0.35 on the $half monitor ($low -> $high)"; fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors): the real tevra lets it snow at intensity
# 0.35 and then 1.0, with its toys, decorations and piles home so that only falling snow differs
# from the desktop without tevra. Snow must show on both monitors, visibly denser at 1.0. Also
# prints the CPU tevra and the X server use meanwhile (cores), and the X server's alone, for the record.
#
#   bash snow_test.sh <path-to-tevra> <artifacts-dir>
#
# SNOW_SETTINGS adds settings members to both runs ('"weather.enabled": false' must fail the test).
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "snow end-to-end" snow-desktop.png "$@"

# ---- inside the virtual desktop ----

private_home
read_bare_frames
mkdir -p "$home/config/app.tevra.desktop"
xserver_pid=$(xserver_sibling)
[ -n "$xserver_pid" ] || echo "note: X server process not found; no CPU figures"

import -window root "png:$artifacts/snow-none.png"
if [ -n "$xserver_pid" ]; then
  echo "cpu without snow: X server $(cores_over 4 "$xserver_pid") cores"
fi

log="$artifacts/tevra-snow.log"
: >"$log"
declare -A count
for intensity in 0.35 1.0; do
  printf '{%s, "weather.settleOnWindows": false, "weather.groundDrift": false, "dock.pile": false,
    "windows.settleOnWidgets": false, "weather.wind": 0, "weather.intensity": %s%s}\n' \
    "$quiet_toys" "$intensity" "${SNOW_SETTINGS:+, $SNOW_SETTINGS}" >"$home/config/app.tevra.desktop/settings.json"
  start_tevra "$log"
  # The overlays come up, then snow shows on both monitors (the fall starts on full screens).
  declare -A first=()
  snow_shown() {
    import -window root "png:$artifacts/snow-$intensity-1.png" || return 1
    local half
    for half in left right; do
      first[$half]=$(bare_changed_pixels "$half" "$artifacts/snow-none.png" "$artifacts/snow-$intensity-1.png")
      [ "${first[$half]:-0}" -gt 300 ] || return 1
    done
  }
  wait_for 15 snow_shown
  # Density: the median of three screenshots per monitor.
  for n in 2 3; do import -window root "png:$artifacts/snow-$intensity-$n.png"; done
  for half in left right; do
    count[$intensity-$half]=$( (echo "${first[$half]:-0}"
      for n in 2 3; do bare_changed_pixels "$half" "$artifacts/snow-none.png" "$artifacts/snow-$intensity-$n.png"; done) |
      sort -n | sed -n 2p)
    if [ "${count[$intensity-$half]}" -gt 300 ]; then
      pass "snow on the $half monitor at $intensity (${count[$intensity-$half]} pixels)"
    else
      fail "no snow on the $half monitor at $intensity (${count[$intensity-$half]} pixels changed)"
    fi
  done
  if [ -n "$xserver_pid" ]; then
    echo "cpu at intensity $intensity: tevra and X server $(cores_over 4 "$tevra_pid" "$xserver_pid") cores"
  fi
  kill -0 "$tevra_pid" 2>/dev/null && pass "tevra keeps running at $intensity" || fail "tevra died at $intensity"
  kill -TERM "$tevra_pid"
  stops_with_zero "at $intensity"
done

for half in left right; do
  low=${count[0.35-$half]} high=${count[1.0-$half]}
  if [ "$low" -gt 300 ] && [ "$high" -gt $((low * 3 / 2)) ]; then pass "denser snow at 1.0 on the $half monitor ($low -> $high)"
  else fail "snow at 1.0 not denser than at 0.35 on the $half monitor ($low -> $high)"; fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

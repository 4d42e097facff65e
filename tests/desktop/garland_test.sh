#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2 as the dock): the
# real tevra hangs its garlands. With the default settings the band garland runs along the top of
# both monitors with its side strands, and the Dock garland lies just above tint2's top, carrying
# the Dock's snow; neither its tails nor "dock.drapeWraps" take it down tint2's ends, where the
# panel's labels are, and "menuBar.drape" off removes the band garland. Each setting is a new start of tevra with its
# settings file; the screenshots are kept. Prints the CPU seconds per wall second of tevra and the
# X server with the garlands on and off.
#
#   bash garland_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "garland end-to-end" "garland-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
xserver_pid=$(xserver_sibling)

# Garland green (the drawn tufts and holly) in a region "WxH+X+Y" of a screenshot: how many pixels.
green_in() {
  convert "$1" -crop "$2" +repage -fx 'g > 0.3 && g > 1.4 * r && g > 1.15 * b ? 1 : 0' \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}

# Starts tevra with the given settings, lets it run $2 seconds, takes a screenshot to $3 and, with
# a fourth argument, measures tevra's and the X server's cores over that many seconds first.
run_with() {
  local settings=$1 seconds=$2 shot=$3 measure=${4:-} log
  printf '%s\n' "$settings" >"$home/config/app.tevra.desktop/settings.json"
  log="$artifacts/tevra-garland-$(basename "$shot" .png).log"
  : >"$log"
  start_tevra "$log"
  if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
    fail "tevra showed no overlays ($settings)"
    sed 's/^/  tevra: /' "$log"
    return 1
  fi
  sleep "$seconds"
  # The bounding shapes of the Dock strips' windows (extents WxH+X+Y; none when unshaped).
  for w in $(xdotool search --name '^Tevra dock$' 2>/dev/null); do
    xwininfo -shape -id "$w" | awk '/Window shape extents/ {print $4}'
  done >"$artifacts/dock-shape-$(basename "$shot" .png).txt"
  if [ -n "$measure" ]; then
    echo "cpu over $measure s with $settings: tevra and Xvfb $(cores_over "$measure" "$tevra_pid" "${xserver_pid:-$$}") CPU s per wall s"
  fi
  import -window root "png:$shot"
  kill -TERM "$tevra_pid"
  stops_with_zero "after the run with $settings"
}

# tint2's bar in root pixels.
dock=$(xdotool search --class tint2 2>/dev/null | head -n1)
read -r dx dy dw dh < <(geometry "$dock")
echo "tint2 bar: $dx $dy $dw $dh"

# The elf and the tree stay home: their greens would read as garland wherever they stand.
base='"weather.intensity": 1.0, "dock.exact": true, "toys.companion": false, "toys.centerpiece": false'
run_with "{$base}" 40 "$artifacts/garland-default.png" 10 || exit 1
run_with "{$base, \"dock.drapeWraps\": true}" 6 "$artifacts/garland-wraps.png" || exit 1
run_with "{$base, \"menuBar.drape\": false, \"dock.drape\": false}" 6 "$artifacts/garland-off.png" 10 || exit 1

# Under picom the Dock strip's window (320 high) is cut to what it draws, the garland and the snow
# on it, so that the compositing manager skips the rest when it repaints the snow beneath.
shape_height=$(sed -E 's/^[0-9]+x([0-9]+).*/\1/' "$artifacts/dock-shape-garland-default.txt" 2>/dev/null | sort -n | tail -n1)
if [ -n "$shape_height" ] && [ "$shape_height" -gt 0 ] && [ "$shape_height" -lt 200 ]; then
  pass "the Dock strip's window is cut to its garland ($(paste -sd' ' "$artifacts/dock-shape-garland-default.txt"))"
else
  fail "the Dock strip's window is not cut to its garland: shapes '$(paste -sd' ' "$artifacts/dock-shape-garland-default.txt" 2>/dev/null)'"
fi

# Counts the pixels of a colour test ("green" or "white") in a region of a shot and checks the
# count against a bound: expect <shot> <region> <colour> -gt|-lt <bound> <what is seen>
expect() {
  local shot=$1 region=$2 colour=$3 op=$4 bound=$5 what=$6 n
  if [ "$colour" = green ]; then n=$(green_in "$shot" "$region")
  else n=$(convert "$shot" -crop "$region" +repage -fx 'r > 0.85 && g > 0.85 && b > 0.85 ? 1 : 0' \
             -format '%[fx:int(mean * w * h + 0.5)]' info:); fi
  if [ "$n" "$op" "$bound" ]; then pass "$what ($n $colour pixels in $region)"
  else fail "not so: $what ($n $colour pixels in $region, want $op $bound)"; fi
}

shot="$artifacts/garland-default.png"
off="$artifacts/garland-off.png"
# The band along the top 30 rows of each monitor (left of the countdown card, which has a garland
# of its own, on the primary), and the side strands at the outer edges.
for band in "900x30+0+0" "1280x30+1280+0"; do
  expect "$shot" "$band" green -gt 3000 "the band garland runs along the top"
  expect "$off" "$band" green -lt 100 "menuBar.drape off leaves the top clear"
done
for strip in "30x600+0+200" "30x600+2530+200"; do
  expect "$shot" "$strip" green -gt 1500 "a side strand hangs down the monitor's edge"
done

# The Dock garland along tint2's top edge, inside its ends: it hangs wholly above the bar, so that
# tint2's labels stay clear, and the Dock's snow rests on it.
top="$((dw - 80))x30+$((dx + 40))+$((dy - 32))"
expect "$shot" "$top" green -gt 3000 "the Dock garland lies along the top of tint2"
expect "$off" "$top" green -lt 100 "dock.drape off leaves tint2's top clear"
expect "$shot" "$((dw - 80))x$((dh - 6))+$((dx + 40))+$((dy + 3))" green -lt 10 "nothing of the garland over tint2's labels"
expect "$shot" "$((dw - 80))x24+$((dx + 40))+$((dy - 56))" white -gt 400 "snow lies on the Dock garland"

# Neither the tails nor the wrap go down tint2's ends, where its labels and tray are.
for side in left right; do
  if [ "$side" = left ]; then ex=$((dx - 14)); else ex=$((dx + dw - 6)); fi
  tail=$(green_in "$shot" "20x8+$ex+$((dy + dh - 8))")
  wrap=$(green_in "$artifacts/garland-wraps.png" "20x8+$ex+$((dy + dh - 8))")
  if [ "$wrap" -le 10 ] && [ "$tail" -le 10 ]; then
    pass "tint2's $side end stays clear ($wrap green pixels with the wrap, $tail with tails)"
  else fail "the garland goes down tint2's $side end ($wrap green pixels with the wrap, $tail with tails)"; fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

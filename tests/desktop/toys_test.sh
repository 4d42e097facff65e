#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): with
# "debug.flyerNow" the real tevra sends the sleigh with its trail across the sky of the monitor
# under the pointer, behind the xterms; with "debug.sweeperNow" the plough drives along the bottom
# of both monitors, behind the xterms, pushing the ground snow into a heap. Screenshots:
# toys-sleigh.png, toys-plough.png, toys-after.png. Prints the CPU of tevra and the X server at
# rest, during the flight and during the runs.
#
#   bash toys_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "toys end-to-end" "toys-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Heavy snow builds the ground piles; the sleigh flies after 14 s, the plough starts after 34 s.
printf '%s\n' '{"weather.intensity": 1.0, "weather.pileDepth": 2.0, "toys.companion": false,
  "debug.flyerNow": 14, "debug.sweeperNow": 34}' >"$home/config/app.tevra.desktop/settings.json"

# Pixels of a colour kind in a region of a screenshot: "sleigh" red (the sleigh's body and the
# presents), "plough" yellow (the truck's cab and body).
#   count <kind> <png> <geometry WxH+X+Y>
count() {
  local fx
  case $1 in
    sleigh) fx='(r > 0.6 && g < 0.2 && b < 0.25) ? 1 : 0' ;;
    plough) fx='(r > 0.85 && g > 0.6 && g < 0.9 && b < 0.3) ? 1 : 0' ;;
  esac
  convert "$2" -crop "$3" +repage -fx "$fx" -format '%[fx:int(mean * w * h + 0.5)]' info:
}
# Snow-white pixels along the bottom of a monitor.
snow_at_bottom() {
  convert "$1" -crop "$2" +repage -fx '(r > 0.85 && g > 0.85 && b > 0.85) ? 1 : 0' \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}

log="$artifacts/tevra-toys.log"
: >"$log"
# The sleigh flies over the monitor under the pointer: the left one.
xdotool mousemove 400 500
start_tevra_shown "$log"
xserver=$(xserver_sibling)
sleep 3
rest=$(cores_over 5 "$tevra_pid" ${xserver:-$$})
echo "  at rest (snowing): tevra and X server use $rest cores"

# The sleigh: red pixels in the upper part of the left monitor (above the dock row, the xterms'
# title bars are not red).
sky="1280x700+0+0"
seen=0
if wait_for 40 bash -c "import -window root png:$artifacts/toys-probe.png 2>/dev/null &&
    [ \$(convert $artifacts/toys-probe.png -crop $sky +repage -fx '(r > 0.6 && g < 0.2 && b < 0.25) ? 1 : 0' \
         -format '%[fx:int(mean * w * h + 0.5)]' info:) -ge 400 ]"; then
  seen=1
fi
flight=$(cores_over 3 "$tevra_pid" ${xserver:-$$})
import -window root "png:$artifacts/toys-sleigh.png"
n=$(count sleigh "$artifacts/toys-sleigh.png" "$sky")
echo "  sleigh: $n red pixels in the sky; during the flight tevra and X server use $flight cores"
if [ "$seen" -eq 1 ]; then pass "the sleigh crossed the sky"
else fail "no sleigh in the sky"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# The plough: yellow pixels along the bottom of both monitors (the truck is 150 pt long, 90 pt
# high; the dock covers the middle of the left monitor's bottom).
left_bottom="1280x140+0+884" right_bottom="1280x140+1280+884"
before="$artifacts/toys-before-plough.png"
import -window root "png:$before"
both=0
if wait_for 40 bash -c "import -window root png:$artifacts/toys-probe.png 2>/dev/null &&
    [ \$(convert $artifacts/toys-probe.png -crop $left_bottom +repage -fx '(r > 0.85 && g > 0.6 && g < 0.9 && b < 0.3) ? 1 : 0' \
         -format '%[fx:int(mean * w * h + 0.5)]' info:) -ge 300 ] &&
    [ \$(convert $artifacts/toys-probe.png -crop $right_bottom +repage -fx '(r > 0.85 && g > 0.6 && g < 0.9 && b < 0.3) ? 1 : 0' \
         -format '%[fx:int(mean * w * h + 0.5)]' info:) -ge 300 ]"; then
  both=1
fi
# Let it push a heap some way into the screen.
sleep 6
running=$(cores_over 3 "$tevra_pid" ${xserver:-$$})
import -window root "png:$artifacts/toys-plough.png"
echo "  plough: $(count plough "$artifacts/toys-plough.png" "$left_bottom") and $(count plough "$artifacts/toys-plough.png" "$right_bottom") yellow pixels at the bottoms; during the runs tevra and X server use $running cores"
if [ "$both" -eq 1 ]; then pass "the plough drove along the bottom of both monitors"
else fail "no plough along the bottoms"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# Behind the plough the ground is scraped: the left quarter of the right monitor's bottom holds
# less snow than before it came (the heap moved on; new snow has had seconds to fall).
cleared_strip="300x40+1290+984"
was=$(snow_at_bottom "$before" "$cleared_strip")
now=$(snow_at_bottom "$artifacts/toys-plough.png" "$cleared_strip")
echo "  snow pixels at the bottom left of the right monitor: $was before the plough, $now behind it"
if [ "$now" -lt "$was" ]; then pass "the plough scraped the ground behind it"
else fail "the ground behind the plough kept its snow"; fi

# Both runs end beyond the right edges (1438 pt at 60 pt/s).
if wait_for 30 bash -c "import -window root png:$artifacts/toys-after.png 2>/dev/null &&
    [ \$(convert $artifacts/toys-after.png -crop 2560x140+0+884 +repage -fx '(r > 0.85 && g > 0.6 && g < 0.9 && b < 0.3) ? 1 : 0' \
         -format '%[fx:int(mean * w * h + 0.5)]' info:) -lt 50 ]"; then
  pass "the ploughs left the screens"
else fail "a plough is still on screen"; fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the toys"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

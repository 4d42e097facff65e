#!/usr/bin/env bash
# End to end on a private virtual desktop (two 1280x1024 monitors, picom): the snow keeps falling
# while a shipped 3840x2160 wallpaper goes on every monitor and "Restore Previous" takes it off.
# tevra logs each wait of over 100 ms between two of its frames (TEVRA_FRAME_GAPS); a stop of the
# program first shows that such a wait is logged. From the click on Apply until the restore has
# ended, no wait may be over 100 ms; on a machine so busy that waits over 100 ms come anyway (those
# logged while the windows opened, before Apply), none may be longer than half as long again as the
# longest of those. A wallpaper read, drawn or written on the main thread stops the snow for seconds.
# Run by hand on a quiet machine, not in the suite: on two busy cores the X server itself, taking in
# the 3840x2160 pictures, holds every client's frames back for up to a second now and then, which
# this run cannot tell from the program's own main thread.
#
#   bash wallpaper_clock_check.sh <build>/tevra <build>/desktop-artifacts
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
desktop_limit=240
enter_desktop "wallpaper frame clock end-to-end" "wallpaper-clock-desktop.png" "$@"

# ---- inside the virtual desktop ----
command -v hsetroot >/dev/null || { fail "hsetroot is not installed"; exit 1; }
pictures="$(dirname "$tevra")/resources"
size=$(identify -format '%wx%h' "$pictures/winter_wallpaper_01@2x.png" 2>/dev/null)
[ "$size" = 3840x2160 ] || { fail "no 3840x2160 wallpaper in $pictures ($size)"; exit 1; }
private_home
log="$artifacts/tevra-wallpaper-clock.log"
state="$home/data/app.tevra.desktop/state.json"
mkdir -p "$home/config/app.tevra.desktop"
printf '{"debug.openCalendar": true, "debug.date": "2025-12-07", "weather.intensity": 1.0}\n' \
  >"$home/config/app.tevra.desktop/settings.json"
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
gaps() { grep -o 'frame gap of [0-9]* ms' "$log" | tail -n +"$(($1 + 1))"; }
gap_count() { grep -c 'frame gap of' "$log"; }
hsetroot -add "#1b3350" -add "#b8d0e8" -gradient 20 >/dev/null 2>&1 || fail "hsetroot failed"

: >"$log"
start_tevra_shown "$log" TEVRA_RESOURCES="$pictures" TEVRA_FRAME_GAPS=100
# The gaps are logged: the program stopped for half a second leaves one.
kill -STOP "$tevra_pid"; sleep 0.5; kill -CONT "$tevra_pid"
if wait_for 10 bash -c "grep -q 'frame gap of' '$log'"; then pass "a stopped program's gap is logged: $(gaps 0 | head -n1)"
else fail "no frame gap logged after a stop of half a second"; fi
quiet=$(gap_count)

if ! wait_for 20 bash -c "[ -n \"\$(xdotool search --onlyvisible --name '^Advent Calendar\$' 2>/dev/null)\" ]"; then
  fail "the Advent calendar did not open"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1
fi
read -r x y w h < <(geometry "$(window 'Advent Calendar')")
# The Wallpapers button stands at the right end of the calendar's header; clicked until it opens.
open_wallpapers() {
  xdotool mousemove $((x + w - 80)) $((y + 50)) click 1
  [ -n "$(window Wallpapers)" ] || { sleep 0.5; [ -n "$(window Wallpapers)" ]; }
}
if ! wait_for 10 open_wallpapers; then fail "the Wallpapers window did not open"; exit 1; fi
win=$(window Wallpapers)
xdotool windowmove "$win" 40 60
settled() { local g; g=$(geometry "$win"); sleep 0.2; [ "$g" = "$(geometry "$win")" ] && [ "${g%% *}" -lt 100 ]; }
wait_for 10 settled || fail "the Wallpapers window did not move"
read -r x y w h < <(geometry "$win")

# The first wallpaper on every monitor ("All Screens" is the choice the window opens with).
xdotool mousemove $((x + 80)) $((y + 60)) sleep 0.3 click 1 sleep 0.5
before=$(gap_count)
xdotool mousemove $((x + w - 50)) $((y + h - 30)) sleep 0.3 click 1
if wait_for 30 bash -c "[ \"\$(jq -r '.appliedWallpapers // {} | length' '$state' 2>/dev/null)\" = 2 ]"; then
  pass "the wallpaper went on both monitors"
else fail "no wallpaper applied: $(jq -c '.appliedWallpapers' "$state" 2>/dev/null)"; fi
import -window root "png:$artifacts/wallpaper-clock-applied.png"
xdotool mousemove $((x + w - 160)) $((y + h - 30)) sleep 0.3 click 1
if wait_for 30 bash -c "[ \"\$(jq -r '.savedWallpapers // {} | length' '$state' 2>/dev/null)\" = 0 ] &&
                        [ \"\$(jq -r '.appliedWallpapers // {} | length' '$state' 2>/dev/null)\" = 0 ]"; then
  pass "Restore Previous took it off"
else fail "still remembered after Restore Previous: $(jq -c '.savedWallpapers' "$state" 2>/dev/null)"; fi
import -window root "png:$artifacts/wallpaper-clock-restored.png"
# Frames drawn after the restore (the snow moved), so a wait it caused has been logged.
snow_moves() {
  import -window root -crop 600x400+1900+300 +repage "png:$home/a.png" 2>/dev/null
  import -window root -crop 600x400+1900+300 +repage "png:$home/b.png" 2>/dev/null
  [ "$(compare -metric AE "$home/a.png" "$home/b.png" null: 2>&1 | awk '{print int($1)}')" -gt 0 ]
}
wait_for 10 snow_moves || fail "the snow does not move after the restore"
longest() { awk '{ if ($4 > m) m = $4 } END { print m + 0 }'; }
busy=$(gaps "$quiet" | head -n $((before - quiet)) | longest)
limit=$((busy * 3 / 2 > 100 ? busy * 3 / 2 : 100))
during=$(gaps "$before" | longest)
echo "  before Apply: $((before - quiet)) waits over 100 ms, the longest $busy ms; while applying and restoring: $(($(gap_count) - before)), the longest $during ms"
if [ "$during" -le "$limit" ]; then pass "the frame clock kept ticking while applying and restoring (no wait over $limit ms)"
else fail "a wait of $during ms between frames while applying and restoring: $(gaps "$before" | tr '\n' ' ')"; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"
report_failures "$log"
echo "all wallpaper frame clock checks passed"

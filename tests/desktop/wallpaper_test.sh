#!/usr/bin/env bash
# End to end on a private virtual desktop (two 1280x1024 monitors, picom; none with
# TEVRA_TEST_COMPOSITOR=off): the shipped wallpapers
# are rendered from their sources into a private resource folder, as the build does; hsetroot sets
# a gradient root picture; the calendar opens by itself ("debug.openCalendar") and its Wallpapers
# button opens the Wallpapers window, which lists all eight with thumbnails; the first is applied
# to the left monitor only: the left half of the root picture changes, the right keeps the gradient
# (screenshot), state.json remembers the left monitor's previous picture, and "Restore Previous"
# brings the root picture back pixel for pixel. Then the root loses its picture (only its
# background shows): a wallpaper on every monitor and "Restore Previous" give back the first
# screenshot, monitor by monitor, and the root has no picture again.
#
#   bash wallpaper_test.sh <path-to-tevra> <artifacts-dir>
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
desktop_limit=280
session_args=(--compositor "${TEVRA_TEST_COMPOSITOR:-on}")
enter_desktop "wallpapers end-to-end" "wallpaper-desktop.png" "$@"

# ---- inside the virtual desktop ----
probe="$(dirname "$tevra")/tests/tevra_wallpaper_probe"
[ -x "$probe" ] || { fail "no wallpaper probe at $probe"; exit 1; }
command -v hsetroot >/dev/null || { fail "hsetroot is not installed"; exit 1; }
private_home
log="$artifacts/tevra-wallpaper.log"
settings="$home/config/app.tevra.desktop/settings.json"
state="$home/data/app.tevra.desktop/state.json"
mkdir -p "$(dirname "$settings")" "$home/res/Wallpapers"
printf '{"debug.openCalendar": true, "debug.date": "2025-12-07", "weather.enabled": false}\n' >"$settings"
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
applied_keys() { jq -r '.appliedWallpapers // {} | keys | join(" ")' "$state" 2>/dev/null; }
saved_count() { jq -r '.savedWallpapers // {} | length' "$state" 2>/dev/null; }
# Pixels that differ between two root pictures over a region (WxH+X+Y).
differing() { compare -metric AE "$1[$3]" "$2[$3]" null: 2>&1 | awk '{print int($1)}'; }

art="$(cd "$here/../../assets/art/tools" && pwd)"
python3 "$art/wallpapers.py" --out "$home/svg" || fail "the wallpaper generator failed"
for svg in "$home"/svg/winter_wallpaper_*.svg; do
  # Smaller than the shipped 3840x2160, which only costs time here: listing and applying are the same.
  rsvg-convert -w 1280 "$svg" -o "$home/res/$(basename "$svg" .svg)@2x.png" || fail "cannot render $svg"
done
shipped=$(ls "$home"/res/winter_wallpaper_*@2x.png 2>/dev/null | wc -l)
[ "$shipped" = 8 ] && pass "eight wallpapers rendered" || fail "$shipped wallpapers rendered"
hsetroot -add "#1b3350" -add "#b8d0e8" -gradient 20 >/dev/null 2>&1 || fail "hsetroot failed"
"$probe" root "$artifacts/wallpaper-root-before.png" || fail "no root picture after hsetroot"

: >"$log"
start_tevra "$log" TEVRA_RESOURCES="$home/res"
if ! wait_for 20 bash -c "[ -n \"\$(xdotool search --onlyvisible --name '^Advent Calendar\$' 2>/dev/null)\" ]"; then
  fail "the Advent calendar did not open"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1
fi
cal=$(window 'Advent Calendar')
read -r x y w h < <(geometry "$cal")
sleep 1
# The Wallpapers button stands at the right end of the calendar's header.
xdotool mousemove $((x + w - 80)) $((y + 50)) sleep 0.2 click 1
if ! wait_for 10 bash -c "[ -n \"\$(xdotool search --onlyvisible --name '^Wallpapers\$' 2>/dev/null)\" ]"; then
  import -window root "png:$artifacts/wallpaper-no-window.png"
  fail "the Wallpapers button opened no window"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1
fi
pass "the calendar's Wallpapers button opened the Wallpapers window"
win=$(window Wallpapers)
xdotool windowmove "$win" 40 60
sleep 1
read -r x y w h < <(geometry "$win")
sleep 2  # thumbnails fill in
import -window root "png:$artifacts/wallpaper-window.png"
# Eight tiles of two rows, each with its picture: the tiles' area is far from one flat colour.
tiles=$(convert "$artifacts/wallpaper-window.png" -crop "$((w - 40))x$((h - 120))+$((x + 20))+$((y + 20))" +repage -format '%k' info:)
if [ "${tiles:-0}" -gt 2000 ]; then pass "the window shows the wallpapers' thumbnails ($tiles colours)"
else fail "the wallpaper tiles look empty ($tiles colours)"; fi

# Select the first tile, pick the left monitor ("All Screens" first, then the left), apply.
xdotool mousemove $((x + 20 + 60)) $((y + 20 + 40)) sleep 0.2 click 1
xdotool mousemove $((x + 110)) $((y + h - 30)) sleep 0.2 click 1 sleep 0.6 key Down sleep 0.2 key Return sleep 0.4
xdotool mousemove $((x + w - 50)) $((y + h - 30)) sleep 0.2 click 1
if wait_for 30 bash -c "[ -n \"\$(jq -r '.appliedWallpapers // {} | keys | join(\" \")' '$state' 2>/dev/null)\" ]"; then
  pass "state.json records the wallpaper on $(applied_keys)"
else
  import -window root "png:$artifacts/wallpaper-not-applied.png"
  fail "no wallpaper was applied"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1
fi
[ "$(applied_keys | wc -w)" = 1 ] && pass "only one monitor took it" || fail "applied to: $(applied_keys)"
[ "$(saved_count)" = 1 ] && pass "the left monitor's previous picture is remembered" || fail "savedWallpapers holds $(saved_count)"
sleep 1
"$probe" root "$artifacts/wallpaper-root-applied.png"
import -window root "png:$artifacts/wallpaper-applied.png"
left=$(differing "$artifacts/wallpaper-root-before.png" "$artifacts/wallpaper-root-applied.png" 1280x1024+0+0)
right=$(differing "$artifacts/wallpaper-root-before.png" "$artifacts/wallpaper-root-applied.png" 1280x1024+1280+0)
if [ "${left:-0}" -gt 500000 ]; then pass "the left monitor shows the landscape ($left pixels changed)"
else fail "the left monitor barely changed ($left pixels)"; fi
if [ "${right:-1}" = 0 ]; then pass "the right monitor keeps the previous picture"
else fail "the right monitor changed ($right pixels)"; fi

# Restore Previous, left of Apply.
xdotool mousemove $((x + w - 160)) $((y + h - 30)) sleep 0.2 click 1
if wait_for 15 bash -c "[ \"\$(jq -r '.savedWallpapers // {} | length' '$state' 2>/dev/null)\" = 0 ]"; then
  pass "Restore Previous forgot the remembered picture"
else
  fail "the previous picture is still remembered after Restore Previous"
fi
sleep 1
"$probe" root "$artifacts/wallpaper-root-restored.png"
import -window root "png:$artifacts/wallpaper-restored.png"
all=$(differing "$artifacts/wallpaper-root-before.png" "$artifacts/wallpaper-root-restored.png" 2560x1024+0+0)
if [ "${all:-1}" = 0 ]; then pass "the root picture is back pixel for pixel"
else fail "$all pixels differ from the picture before"; fi

# ---- a root with no picture: only its background shows ----
xprop -root -remove _XROOTPMAP_ID
xprop -root -remove ESETROOT_PMAP_ID
xsetroot -solid '#35506e'
if wait_for 10 bash -c "! '$probe' root /dev/null"; then pass "the root has no picture now"; else fail "the root still has a picture"; fi
sleep 1
# The clock in the dock ticks: the screens are compared above it.
screens() { convert "$1" -crop 2560x960+0+0 +repage "$2"; }
# All Screens (Return would press Apply too: the closed list takes the arrow key), then the first
# screenshot, then Apply.
xdotool mousemove $((x + 110)) $((y + h - 30)) sleep 0.2 click 1 sleep 0.6 key Escape sleep 0.3 key Up sleep 0.4
xdotool mousemove $((x + w / 2)) $((y + h + 200)) sleep 0.5
import -window root "png:$home/bare-before-full.png"; screens "$home/bare-before-full.png" "$artifacts/wallpaper-bare-before.png"
xdotool mousemove $((x + w - 50)) $((y + h - 30)) sleep 0.2 click 1
if wait_for 30 bash -c "[ \"\$(jq -r '.appliedWallpapers // {} | length' '$state' 2>/dev/null)\" = 2 ]"; then
  pass "the wallpaper went on both monitors of the bare root"
else fail "applied on the bare root: $(applied_keys)"; fi
[ "$(jq -r '[.savedWallpapers[] | .noPicture] | all' "$state")" = true ] && pass "both are remembered as showing no picture" \
  || fail "remembered: $(jq -c .savedWallpapers "$state")"
sleep 1
import -window root "png:$home/bare-applied-full.png"; screens "$home/bare-applied-full.png" "$artifacts/wallpaper-bare-applied.png"
for half in 0 1280; do
  changed=$(differing "$artifacts/wallpaper-bare-before.png" "$artifacts/wallpaper-bare-applied.png" 1280x960+$half+0)
  [ "${changed:-0}" -gt 300000 ] && pass "the monitor at x=$half shows the wallpaper ($changed pixels)" \
    || fail "the monitor at x=$half barely changed ($changed pixels)"
done
xdotool mousemove $((x + w - 160)) $((y + h - 30)) sleep 0.2 click 1
if wait_for 15 bash -c "[ \"\$(jq -r '.savedWallpapers // {} | length' '$state' 2>/dev/null)\" = 0 ]"; then
  pass "Restore Previous put both monitors back"
else fail "still remembered after Restore Previous: $(jq -c .savedWallpapers "$state")"; fi
if wait_for 10 bash -c "! '$probe' root /dev/null"; then pass "the root has no picture again"; else fail "the root keeps a picture after the restore"; fi
sleep 1
import -window root "png:$home/bare-restored-full.png"; screens "$home/bare-restored-full.png" "$artifacts/wallpaper-bare-restored.png"
for half in 0 1280; do
  changed=$(differing "$artifacts/wallpaper-bare-before.png" "$artifacts/wallpaper-bare-restored.png" 1280x960+$half+0)
  [ "${changed:-1}" = 0 ] && pass "the monitor at x=$half is as it was before" \
    || fail "the monitor at x=$half differs from before in $changed pixels"
done
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

report_failures "$log"
echo "all wallpaper checks passed"

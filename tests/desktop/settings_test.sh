#!/usr/bin/env bash
# End to end on a private virtual desktop: "Settings…" in the tray menu opens "Tevra Settings"
# at 880 × 640 on the page kept in the settings ("weather"); a click on "General" in the sidebar
# keeps the new page; closing the window and choosing "Settings…" again shows the same window;
# a click on the General page's weather switch turns the weather off in settings.json and on the
# desktop. Screenshots of the window on each page are kept in the artifacts.
#
#   bash settings_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "settings end-to-end" "settings-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home

log="$artifacts/tevra-settings.log"
settings="$home/config/app.tevra.desktop/settings.json"
mkdir -p "$(dirname "$settings")"
printf '{"settings.page": "weather"}\n' >"$settings"

tray_icon() { xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/ {print $1; exit}'; }
popup() { xdotool search --onlyvisible --name '^Tevra menu$' 2>/dev/null | head -n1; }
settings_window() { xdotool search --onlyvisible --name '^Tevra Settings$' 2>/dev/null | head -n1; }
overlays_shown() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null | wc -l; }
setting() { jq -c --arg k "$1" '.[$k]' "$settings" 2>/dev/null; }
# Crops a window's rectangle out of a fresh screenshot.
snap() {
  local win=$1 out=$2 x y w h
  read -r x y w h < <(geometry "$win")
  import -window root "png:$out.full.png"
  convert "$out.full.png" -crop "${w}x${h}+${x}+${y}" +repage "png:$out"
  rm -f "$out.full.png"
}
colours() { convert "$1" -format '%k' info:; }
# "Settings…" of the tray menu: a click on the icon opens the menu; Ctrl-, is its "Settings…".
open_settings() {
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.2 click 1
  wait_for 5 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Tevra menu\$" 2>/dev/null)" ]' || return 1
  sleep 0.3
  xdotool key ctrl+comma
  wait_for 5 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Tevra Settings\$" 2>/dev/null)" ]'
}

: >"$log"
start_tevra_shown "$log"
if ! wait_for 15 bash -c '[ -n "$(xwininfo -root -tree | awk '"'"'/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/'"'"')" ]'; then
  fail "tevra showed no tray icon"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi
read -r ix iy iw ih < <(geometry "$(tray_icon)")

# Opens on the kept page, at the ideal size.
if ! open_settings; then
  fail "\"Settings…\" in the tray menu opened no settings window"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi
win=$(settings_window)
sleep 1
read -r wx wy ww wh < <(geometry "$win")
if [ "$ww" -eq 880 ] && [ "$wh" -eq 640 ]; then pass "the settings window opened at ${ww}x$wh"
else fail "the settings window is ${ww}x$wh, not 880x640"; fi
snap "$win" "$artifacts/settings-weather.png"
if [ "$(colours "$artifacts/settings-weather.png")" -gt 20 ]; then pass "the weather page is drawn"
else fail "the settings window looks blank"; fi
# The weather page has sliders and no switch at the top right of its first section; General has
# the green weather switch there. So: no green in the upper half of the page area yet.
# The switches that are on, in the page area (right of the sidebar, upper half): "w h x y" of
# their bounding box in the crop, or nothing when none is on.
green_box() {
  local box
  box=$(convert "$1" -crop "$((ww - 230))x$((wh / 2))+230+0" +repage -fuzz 3% -fill black +opaque 'rgb(46,170,82)' \
    -fill white -opaque 'rgb(46,170,82)' -format '%@' info: 2>/dev/null)
  [ "$(convert "$1" -crop "$((ww - 230))x$((wh / 2))+230+0" +repage -fuzz 3% -fill black +opaque 'rgb(46,170,82)' \
    -fill white -opaque 'rgb(46,170,82)' -format '%[fx:mean>0]' info: 2>/dev/null)" = 1 ] || return 0
  echo "$box" | sed 's/[x+]/ /g'
}
if [ "$(setting settings.page)" = '"weather"' ]; then pass "the kept page stays \"weather\""
else fail "settings.page is $(setting settings.page)"; fi

# "General" is the sidebar's first row.
xdotool mousemove $((wx + 60)) $((wy + 17)) sleep 0.2 click 1
if wait_for 5 bash -c "[ \"\$(jq -r '.[\"settings.page\"]' '$settings' 2>/dev/null)\" = general ]"; then
  pass "choosing General keeps it in settings.page"
else
  fail "settings.page did not follow the sidebar: $(setting settings.page)"
fi
sleep 0.5
snap "$win" "$artifacts/settings-general.png"
if [ "$(compare -metric AE "$artifacts/settings-weather.png" "$artifacts/settings-general.png" null: 2>&1 | cut -d' ' -f1)" -gt 2000 ]; then
  pass "the window shows another page"
else
  fail "the page did not change"
fi

# Closing only hides it (Qt lets the X window go with it); "Settings…" shows the same window
# again, made once, at its place and on its page.
xdotool windowactivate --sync "$win" key alt+F4 2>/dev/null
if wait_for 5 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Tevra Settings\$" 2>/dev/null)" ]'; then
  pass "the window closes"
else
  fail "the window did not close"
fi
if ! kill -0 "$tevra_pid" 2>/dev/null; then fail "tevra ended when its settings window closed"; exit 1; fi
before="$wx $wy $ww $wh"
if open_settings; then
  win=$(settings_window)
  sleep 1
  read -r wx wy ww wh < <(geometry "$win")
  made=$(grep -c 'the settings window is made' "$log")
  if [ "$made" -eq 1 ] && [ "$wx $wy $ww $wh" = "$before" ]; then
    pass "\"Settings…\" shows the same window again, at $before"
  else
    fail "reopening: made $made times, at $wx $wy $ww $wh after $before"
  fi
else
  fail "\"Settings…\" did not open the window again"
  exit 1
fi
snap "$win" "$artifacts/settings-general-again.png"
# The page right of the sidebar: the chosen row there wears a focus frame or not, as the window
# manager gave the reopened window the focus in time or not.
if [ "$(compare -metric AE "$artifacts/settings-general.png[680x640+200+0]" \
        "$artifacts/settings-general-again.png[680x640+200+0]" null: 2>&1 | cut -d' ' -f1)" -lt 2000 ]; then
  pass "it shows General again"
else
  fail "the reopened window shows something else"
fi

# The weather switch: the topmost green switch of the page.
read -r bw bh bx by <<<"$(green_box "$artifacts/settings-general-again.png")"
if [ -z "${bx:-}" ] || [ "${bw:-0}" -gt 60 ]; then
  fail "no weather switch found on the General page (${bw:-?}x${bh:-?})"
else
  pass "the weather switch is on, at $((bx + 230)) $by in the window"
  xdotool mousemove $((wx + 230 + bx + 18)) $((wy + by + 10)) sleep 0.2 click 1
  if wait_for 5 bash -c "[ \"\$(jq -r '.[\"weather.enabled\"]' '$settings' 2>/dev/null)\" = false ]"; then
    pass "the click saved weather.enabled = false"
  else
    fail "settings.json did not follow the switch: $(cat "$settings")"
  fi
  if wait_for 5 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 0 ]'; then
    pass "the overlays hide with the weather off"
  else
    fail "$(overlays_shown) overlays still shown with the weather off"
  fi
  sleep 0.5
  snap "$win" "$artifacts/settings-general-off.png"
  # "Sound effects" below it stays on: the topmost green moves down by a row.
  read -r ow oh ox oy <<<"$(green_box "$artifacts/settings-general-off.png")"
  if [ -z "${oy:-}" ] || [ "$oy" -gt $((by + 20)) ]; then
    pass "the weather switch shows off"
  else
    fail "the weather switch still shows on"
  fi
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM" "$log" 1

report_failures "$log"
exit 0

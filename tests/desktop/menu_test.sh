#!/usr/bin/env bash
# End to end on a private virtual desktop: a left click on tevra's tray icon (in tint2's tray)
# opens its menu popup beside the icon; the popup's weather switch turns the weather off (the
# saved setting, the tray icon and the overlays follow); Ctrl-Q quits with status 0, as SIGINT
# does, and both run the termination step. Screenshots of the popup and of the icon before and
# after are kept in the artifacts.
#
#   bash menu_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "menu end-to-end" "menu-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home

log="$artifacts/tevra-menu.log"
settings="$home/config/app.tevra.desktop/settings.json"
tray_icon() { xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/ {print $1; exit}'; }
popup() { xdotool search --onlyvisible --name '^Tevra menu$' 2>/dev/null | head -n1; }
popup_shown() { [ -n "$(popup)" ]; }
popup_gone() { [ -z "$(popup)" ]; }
click_icon() { xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.2 click 1; }
overlays_shown() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null | wc -l; }
# Crops a window's rectangle out of a fresh screenshot.
snap() {
  local win=$1 out=$2 x y w h
  read -r x y w h < <(geometry "$win")
  import -window root "png:$out.full.png"
  convert "$out.full.png" -crop "${w}x${h}+${x}+${y}" +repage "png:$out"
  rm -f "$out.full.png"
}

: >"$log"
start_tevra "$log"
if ! wait_for 15 bash -c '[ -n "$(xwininfo -root -tree | awk '"'"'/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/'"'"')" ] &&
                         [ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no tray icon or no overlays"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi
icon=$(tray_icon)
read -r ix iy iw ih < <(geometry "$icon")
pass "tray icon at $ix $iy ${iw}x$ih"
sleep 0.5
snap "$icon" "$artifacts/tray-icon-on.png"

# A left click opens the popup beside the icon, 260 wide.
click_icon
if wait_for 5 popup_shown; then
  menu=$(popup)
  read -r mx my mw mh < <(geometry "$menu")
  sleep 0.5
  snap "$menu" "$artifacts/menu-popup.png"
  if [ "$mw" -eq 260 ]; then pass "the menu popup opened at $mx $my ${mw}x$mh"
  else fail "the menu popup is $mw wide, not 260"; fi
  # Beside the icon: its bottom edge above the dock's icon, horizontally over it.
  if [ $((my + mh)) -le "$iy" ] && [ "$mx" -le "$ix" ] && [ $((mx + mw)) -ge $((ix + iw)) ]; then
    pass "the popup stands above the tray icon"
  else
    fail "the popup ($mx $my ${mw}x$mh) is not beside the icon ($ix $iy ${iw}x$ih)"
  fi
  # Drawn: more than a few colours (a blank or black window would have one).
  colours=$(convert "$artifacts/menu-popup.png" -format '%k' info:)
  if [ "$colours" -gt 8 ]; then pass "the popup is drawn ($colours colours)"
  else fail "the popup looks blank ($colours colours)"; fi
else
  fail "a left click on the tray icon opened no popup"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi

# A second click on the icon closes the popup; a third opens it again.
click_icon
if wait_for 3 popup_gone; then
  pass "a click on the icon closes the popup"
else
  fail "the popup stays open after a second click on the icon"
fi
sleep 0.5
click_icon
if wait_for 5 popup_shown; then
  pass "the next click opens it again"
else
  fail "the popup did not open again"
fi
menu=$(popup)

# The weather switch sits at the right end of the header row, inside the 14-pt padding.
xdotool mousemove $((mx + mw - 14 - 8)) $((my + 14 + 10)) sleep 0.2 click 1
if wait_for 5 bash -c "jq -e '.[\"weather.enabled\"] == false or .[\"weather.enabled\"].value == false' '$settings' >/dev/null 2>&1 ||
                       grep -Eq '\"weather.enabled\"[^,}]*false' '$settings' 2>/dev/null"; then
  pass "the weather switch saved weather.enabled = false"
else
  fail "the setting did not follow the switch: $(cat "$settings" 2>/dev/null)"
fi
if wait_for 5 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 0 ]'; then
  pass "the overlays hide with the weather off"
else
  fail "$(overlays_shown) overlays still shown with the weather off"
fi
sleep 0.5
snap "$menu" "$artifacts/menu-popup-off.png"
snap "$icon" "$artifacts/tray-icon-off.png"
if [ "$(compare -metric AE "$artifacts/tray-icon-on.png" "$artifacts/tray-icon-off.png" null: 2>&1 | cut -d' ' -f1)" -gt 20 ]; then
  pass "the tray icon changed to the weather-off symbol"
else
  fail "the tray icon did not change with the weather off"
fi

# Ctrl-Q in the open popup quits.
if [ -n "$(popup)" ]; then
  xdotool key ctrl+q
  stops_with_zero "with Ctrl-Q" "$log" 1
else
  fail "the popup closed on a click on its own switch"
  kill -TERM "$tevra_pid"
  stops_with_zero "on SIGTERM" "$log" 1
fi

# SIGINT quits cleanly too, with the weather off as saved.
start_tevra "$log"
if wait_for 15 bash -c '[ -n "$(xwininfo -root -tree | awk '"'"'/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/'"'"')" ]'; then
  sleep 1
  if [ "$(overlays_shown)" -eq 0 ]; then pass "the weather stays off at the next launch"
  else fail "the next launch shows $(overlays_shown) overlays with the weather off"; fi
  kill -INT "$tevra_pid"
  stops_with_zero "on SIGINT" "$log" 2
else
  fail "tevra did not start a second time"
fi

report_failures "$log"
exit 0

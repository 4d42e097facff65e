#!/usr/bin/env bash
# End to end on a private virtual desktop: with "debug.openCalendar" and the calendar clock moved
# to 7 December ("debug.date"), the Advent calendar opens by itself as an ordinary window, doors 1
# to 6 open one after another, state.json records them with their rewards; a click on door 7
# (today's) opens it, a click on door 8 (tomorrow's) does not; the Collection button opens the
# collection window. Screenshots of both windows. The weather is off, so no snow crosses them.
#
#   bash advent_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "advent calendar end-to-end" "advent-desktop.png" "$@"

# ---- inside the virtual desktop ----
private_home
log="$artifacts/tevra-advent.log"
settings="$home/config/app.tevra.desktop/settings.json"
state="$home/data/app.tevra.desktop/state.json"
mkdir -p "$(dirname "$settings")"
printf '{"debug.openCalendar": true, "debug.date": "2025-12-07", "weather.enabled": false}\n' >"$settings"
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
calendar_shown() { [ -n "$(window 'Advent Calendar')" ]; }
collection_shown() { [ -n "$(window Collection)" ]; }
opened() { jq -r '[.openedEvents[].eventID] | join(" ")' "$state" 2>/dev/null; }
# The middle of door n (1...24) in root pixels: the grid stands 44 pt in from the window's left
# and 82 pt down, doors 92 pt wide with 12 pt between them, six to a row.
door_x() { echo $((x + 44 + (($1 - 1) % 6) * 104 + 46)); }
door_y() { echo $((y + 82 + (($1 - 1) / 6) * 104 + 46)); }
similar() {  # similar "r g b" "r g b" tolerance
  local a=($1) b=($2)
  for i in 0 1 2; do [ $(( ${a[i]} > ${b[i]} ? ${a[i]} - ${b[i]} : ${b[i]} - ${a[i]} )) -le "$3" ] || return 1; done
}

: >"$log"
start_tevra "$log"
if ! wait_for 20 calendar_shown; then
  fail "the Advent calendar did not open by itself"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi
id=$(window 'Advent Calendar')
pass "the Advent calendar window opened ($id)"
read -r x y w h < <(geometry "$id")
if [ "$w" -ge 700 ] && [ "$h" -ge 560 ]; then pass "the window's inside is ${w}x$h"
else fail "the window's inside is ${w}x$h, smaller than 700x560"; fi

want6="winter_advent_01 winter_advent_02 winter_advent_03 winter_advent_04 winter_advent_05 winter_advent_06"
if wait_for 10 bash -c "[ \"\$(jq -r '[.openedEvents[].eventID] | join(\" \")' '$state' 2>/dev/null)\" = '$want6' ]"; then
  pass "doors 1 to 6 opened by themselves"
else
  fail "state.json holds '$(opened)', not doors 1 to 6"
fi
rewards=$(jq '.collectibles | length' "$state" 2>/dev/null)
if [ "$rewards" = 6 ]; then pass "their six rewards are owned"; else fail "state.json owns $rewards rewards, not 6"; fi
sleep 1.5  # the last flip settles
shot="$artifacts/advent-opened.png"
import -window root "png:$shot"
convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "png:$artifacts/advent-window.png"

# The page as its shipped pictures show it: cream paper at the corner, door 8 in its blue-grey, door 1
# open (paper).
paper=$(pixel "$shot" $((x + 4)) $((y + h - 4)))
if similar "$paper" "231 215 186" 14; then pass "the page is cream paper ($paper)"
else fail "the page's corner is $paper, not cream"; fi
door8=$(pixel "$shot" $(($(door_x 8) - 36)) $(($(door_y 8) - 10)))
if similar "$door8" "76 95 124" 16; then pass "door 8 is closed in its colour ($door8)"
else fail "door 8 shows $door8, not its blue-grey"; fi
door1=$(pixel "$shot" $(($(door_x 1) - 36)) "$(door_y 1)")
if similar "$door1" "230 217 194" 16; then pass "door 1 shows its paper inside ($door1)"
else fail "door 1 shows $door1, not the paper inside"; fi

# A click on tomorrow's door shakes it; today's opens.
xdotool mousemove "$(door_x 8)" "$(door_y 8)" sleep 0.2 click 1
sleep 1
xdotool mousemove "$(door_x 7)" "$(door_y 7)" sleep 0.2 click 1
if wait_for 5 bash -c "jq -e '[.openedEvents[].eventID] | index(\"winter_advent_07\")' '$state' >/dev/null 2>&1"; then
  pass "a click on door 7 opened it"
else
  fail "door 7 is not recorded after a click: '$(opened)'"
fi
if opened | grep -q winter_advent_08; then fail "door 8 opened before its day"; else pass "door 8 stays shut"; fi
sleep 2
import -window root "png:$artifacts/advent-door7.png"

# The Collection button (left of Wallpapers at the header's right).
xdotool mousemove $((x + w - 180)) $((y + 50)) sleep 0.2 click 1
if wait_for 10 collection_shown; then
  pass "the Collection button opened the collection"
  sleep 1
  cid=$(window Collection)
  read -r cx cy cw ch < <(geometry "$cid")
  import -window root "png:$artifacts/advent-collection.png"
  convert "$artifacts/advent-collection.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "png:$artifacts/collection-window.png"
else
  fail "no collection window after a click on Collection"
  import -window root "png:$artifacts/advent-no-collection.png"
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"
if jq -e '.["Tevra.Events.advent"]' "$settings" >/dev/null 2>&1; then pass "the calendar's frame is kept under Tevra.Events.advent"
else fail "no Tevra.Events.advent in the settings"; fi

report_failures "$log"
echo "all Advent calendar checks passed"

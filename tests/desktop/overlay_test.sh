#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, xterms): the real
# tevra with its debug drawing must put one overlay above the windows on each monitor, show the
# windows below through it away from what it draws, let clicks through to the windows below, keep
# its overlays on top when a window is raised but below the window manager's open desktop menu, show
# them on screen, follow monitors that go and come, and quit with status 0 from its tray menu and on
# SIGTERM. The backend's own view (window list after a move, screens, the dock's frame) is read with
# tevra_desktop_probe.
#
#   bash overlay_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "overlay end-to-end" "overlay-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home






overlays() { xdotool search --onlyvisible --name '^Tevra overlay$' 2>/dev/null; }


# What the backend reads: the moved xterm's frame in the window list, and the dock.
probe_checks() {
  local probe=$1 xterm=$2 out got want
  expect_frames_follow "$probe" "$xterm" 'select(.windows) | .windows[] | select(.number == $id) | .frame' \
    "the window list's frame of xterm 1" "0 300" "200 420" || return
  out=$probe_out

  local screens dock_id dx dy dw dh
  screens=$(echo "$out" | jq -r 'select(.screens) | .screens[] | .frame | map(round) | join(" ")' | paste -sd,)
  if [ "$screens" = "0 0 1280 1024,1280 0 1280 1024" ]; then pass "screens $screens"
  else fail "screens read by the backend: '$screens'"; fi

  dock_id=$(xdotool search --class tint2 2>/dev/null | head -n1)
  read -r dx dy dw dh < <(geometry "$dock_id")
  want="$(to_global "$dx" "$dy" "$dw" "$dh") bottom"
  got=$(echo "$out" | jq -r 'select(has("dock")) | .dock | if . == null then "none"
                             else (.frame | map(round) | join(" ")) + " " + .edge end')
  if [ "$got" = "$want" ]; then pass "the dock is found at $got"
  else fail "dock: got '$got', want '$want'"; fi
}


# Opens the window manager's desktop menu (openbox's root menu, a window of its own) as $menu.
shown_children() {
  xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r w; do
    xwininfo -id "$w" | grep -q 'IsViewable' && echo "$w"
  done
}
open_desktop_menu() {
  local before w
  before=$(shown_children)
  xdotool mousemove 1200 300 sleep 0.2 click 3
  sleep 1
  menu=""
  for w in $(shown_children); do
    grep -qx "$w" <<<"$before" || { [ "$(geometry "$w" | awk '{print $3 * $4}')" -gt 1000 ] && menu=$w; }
  done
}
menu_above_overlays() {
  local m o
  m=$(stack_index "$menu")
  for o in $(overlays); do [ "$m" -ge 0 ] && [ "$m" -lt "$(stack_index "$o")" ] || return 1; done
}

# A menu already open when tevra starts is a popup too: the overlays go below it.
open_desktop_menu
: >"$artifacts/tevra.log"
start_tevra "$artifacts/tevra.log" TEVRA_DEBUG_DRAWING=1

if [ -z "$menu" ]; then
  fail "a right click on the desktop opened no window manager menu before the start"
else
  wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'
  sleep 1
  if menu_above_overlays; then pass "a desktop menu open before the start stays above the overlays"
  else fail "the overlays buried the menu open before the start (menu $(stack_index "$menu"), overlays $(for o in $(overlays); do stack_index "$o"; done | paste -sd,))"; fi
  xdotool key Escape
  sleep 0.5
fi

mapfile -t monitors < <(xrandr --listmonitors | awk 'NR > 1 {print $3}')
if [ ${#monitors[@]} -ne 2 ]; then fail "expected two monitors, xrandr lists ${#monitors[@]}"; fi

if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge '"${#monitors[@]}"' ]'; then
  fail "tevra showed $(overlays | wc -l) overlay(s) for ${#monitors[@]} monitors"
  sed 's/^/  tevra: /' "$artifacts/tevra.log"
  exit 1
fi

# One overlay per monitor, covering it exactly, override-redirect.
for m in "${monitors[@]}"; do
  # "1280/338x1024/270+0+0" -> "0 0 1280 1024"
  want=$(echo "$m" | sed -E 's#([0-9]+)/[0-9]+x([0-9]+)/[0-9]+\+([0-9]+)\+([0-9]+)#\3 \4 \1 \2#')
  found=""
  for w in $(overlays); do
    if [ "$(geometry "$w")" = "$want" ]; then found=$w; fi
  done
  if [ -z "$found" ]; then fail "no overlay covers the monitor at $want"; continue; fi
  if xwininfo -id "$found" | grep -q 'Override Redirect State: yes'; then
    pass "overlay $(printf '0x%x' "$found") covers the monitor at $want"
  else
    fail "the overlay of the monitor at $want is not override-redirect"
  fi
done

# Above every xterm.
overlays_above_xterms() {
  local worst_overlay=-1 best_xterm=100000 i t idx
  for w in $(overlays); do
    idx=$(stack_index "$w")
    [ "$idx" -gt "$worst_overlay" ] && worst_overlay=$idx
  done
  for i in 1 2 3; do
    t=$(xterm_id $i)
    [ -n "$t" ] || return 1
    idx=$(stack_index "$(toplevel "$t")")
    [ "$idx" -ge 0 ] && [ "$idx" -lt "$best_xterm" ] && best_xterm=$idx
  done
  [ "${1:-}" = -v ] && echo "lowest overlay $worst_overlay, highest xterm $best_xterm from the top"
  [ "$worst_overlay" -ge 0 ] && [ "$worst_overlay" -lt "$best_xterm" ]
}
check_above() {
  # The re-raise follows a restack within a frame or two; allow for a slow machine.
  if wait_for 5 overlays_above_xterms; then pass "overlays above every xterm $1"
  else fail "an xterm is above an overlay $1 ($(overlays_above_xterms -v))"; fi
}
check_above "at start"

# On every desktop: the window manager hides the xterms of desktop 1 when showing desktop 2, not
# the overlays.
xdotool set_desktop 1
if wait_for 5 bash -c '[ "$(xdotool get_desktop)" = 1 ]' && sleep 0.5 &&
   [ "$(overlays | wc -l)" -eq ${#monitors[@]} ] && ! xdotool search --onlyvisible --name '^tevra-xterm-1$' >/dev/null; then
  pass "the overlays stay on another desktop"
else
  fail "on desktop 2: $(overlays | wc -l) overlays shown"
fi
xdotool set_desktop 0
wait_for 5 bash -c 'xdotool search --onlyvisible --name "^tevra-xterm-1\$" >/dev/null'

# A click inside an overlay reaches the xterm below it: it takes the focus. One per monitor.
for i in 1 2; do
  other=$(xterm_id 3)
  target=$(xterm_id "$i")
  xdotool windowactivate --sync "$other" >/dev/null 2>&1
  read -r x y w h < <(geometry "$target")
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click 1
  if wait_for 5 bash -c '[ "$(xdotool getactivewindow 2>/dev/null)" = "'"$target"'" ]'; then
    pass "a click through the overlay focused xterm $i"
  else
    fail "a click on xterm $i did not reach it (active: $(xdotool getactivewindow 2>/dev/null))"
  fi
done
sleep 0.5
check_above "after the window manager raised the clicked xterms"

# The window manager's desktop menu (openbox's root menu, a window of its own) stays above the
# overlays when the windows are restacked while it is open, and shows untinted.
open_desktop_menu
if [ -z "$menu" ]; then
  fail "a right click on the desktop opened no window manager menu"
else
  xdotool windowmove "$(xterm_id 2)" 1500 250
  sleep 1
  if menu_above_overlays; then pass "the desktop menu stays above the overlays after a restack"
  else fail "the overlays buried the desktop menu (menu $(stack_index "$menu"), overlays $(for o in $(overlays); do stack_index "$o"; done | paste -sd,))"; fi
  read -r mx my mw mh < <(geometry "$menu")
  import -window root "png:$artifacts/overlay-menu.png"
  read -r r g b <<<"$(pixel "$artifacts/overlay-menu.png" $((mx + mw / 2)) $((my + 3)))"
  [ "$r" -ge 250 ] && [ "$g" -ge 250 ] && [ "$b" -ge 250 ] && pass "the menu shows untinted ($r $g $b)" ||
    fail "the menu shows through an overlay: ($r $g $b) at $((mx + mw / 2)) $((my + 3))"
  xdotool key Escape
  sleep 0.5
  xdotool windowactivate --sync "$(xterm_id 1)" >/dev/null 2>&1
  check_above "after the menu closed and an xterm was raised"
fi

# Move xterm 1 across the left edge of the left monitor: the overlay's frame must be drawn over it.
x1=$(xterm_id 1)
xdotool windowmove "$x1" 0 300
sleep 1.5
shot="$artifacts/overlay.png"
import -window root "png:$shot"
read -r fx fy fw fh < <(geometry "$(toplevel "$x1")")
rgb=$(pixel "$shot" 2 $((fy + fh / 2)))
read -r r g b <<<"$rgb"
if [ "$r" -gt 200 ] && [ "$g" -gt 90 ] && [ "$g" -lt 190 ] && [ "$b" -lt 90 ]; then
  pass "the overlay's debug frame shows over the moved xterm ($rgb)"
else
  fail "the debug frame does not show over the xterm at (2, $((fy + fh / 2))): $rgb"
fi
for m in "${monitors[@]}"; do
  mx=$(echo "$m" | sed -E 's#.*\+([0-9]+)\+[0-9]+$#\1#')
  rgb=$(pixel "$shot" $((mx + 2)) 100)
  read -r r g b <<<"$rgb"
  if [ "$r" -gt 200 ] && [ "$b" -lt 90 ]; then pass "debug frame on the monitor at x=$mx"
  else fail "no debug frame on the monitor at x=$mx ($rgb)"; fi
done

# See-through away from what the overlay draws, as over the middle of xterm 3.
shows_through "$shot" "$(xterm_id 3)" "the overlay over xterm 3"

# The backend's view of the desktop, read by its probe.
probe=""
for p in "$(dirname "$tevra")/tests/tevra_desktop_probe" "$(dirname "$tevra")/tevra_desktop_probe"; do
  [ -x "$p" ] && probe=$p && break
done
if [ -n "$probe" ]; then
  probe_checks "$probe" "$x1"
else
  fail "tevra_desktop_probe is not built beside tevra; the window list and the dock were not checked"
fi

# A full-screen xterm on the right monitor hides that monitor's overlay and backdrop (showing over
# full-screen applications is off by default); both come back when it closes.
visible_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
xterm -title tevra-full -geometry 60x20+1500+300 -fullscreen -bg '#402020' >/dev/null 2>&1 &
full_pid=$!
if wait_for 10 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 1 ]'; then
  sleep 0.5
  full_shot="$artifacts/fullscreen.png"
  import -window root "png:$full_shot"
  read -r fx fy fw fh < <(geometry "$(toplevel "$(xdotool search --name '^tevra-full$' | head -n1)")")
  pass "a full-screen xterm at $fx $fy ${fw}x$fh hid its monitor's overlay"
  if [ "$(visible_named 'Tevra backdrop')" -le 1 ]; then pass "and its backdrop"
  else fail "the backdrop of the full-screen monitor still shows"; fi
  # The window manager picks the monitor; the other one is 1280 pt beside it.
  other_x=$(( fx < 1280 ? 1282 : 2 ))
  rgb=$(pixel "$full_shot" $((fx + 2)) 100)
  read -r r g b <<<"$rgb"
  if [ "$r" -gt 200 ] && [ "$b" -lt 90 ]; then fail "the debug frame still shows over the full-screen xterm ($rgb)"
  else pass "no overlay drawing over the full-screen xterm ($rgb)"; fi
  rgb=$(pixel "$full_shot" "$other_x" 100)
  read -r r g b <<<"$rgb"
  if [ "$r" -gt 200 ] && [ "$b" -lt 90 ]; then pass "the other monitor keeps its overlay ($rgb)"
  else fail "the other monitor lost its overlay ($rgb)"; fi
else
  fail "with a full-screen xterm $(overlays | wc -l) overlays still show"
fi
kill "$full_pid" 2>/dev/null
wait "$full_pid" 2>/dev/null
if wait_for 10 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 2 ]'; then
  pass "the overlay came back when the full-screen xterm closed"
else
  fail "after the full-screen xterm closed $(overlays | wc -l) overlays show"
fi

# The overlays follow the monitors: one goes away, another comes with another size.
overlay_at() { for w in $(overlays); do [ "$(geometry "$w")" = "$1" ] && return 0; done; return 1; }
xrandr --delmonitor tevra-right >/dev/null
if wait_for 10 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -eq 1 ]'; then
  pass "the overlay of a removed monitor went away"
else
  fail "after removing a monitor $(overlays | wc -l) overlays remain"
fi
xrandr --setmonitor tevra-narrow 1280/338x768/203+1280+0 none >/dev/null
if wait_for 10 overlay_at "1280 0 1280 768"; then pass "a new monitor got its overlay"
else fail "no overlay on the added monitor 1280x768+1280+0"; fi

# The tray icon (in tint2's tray) opens a menu whose "Quit Tevra" quits with status 0.
# After the monitor changes above the dock lays its tray out again and embeds the icon anew: wait for
# an icon window that is there and sized.
tray_icon() {
  icon=$(xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/ {print $1; exit}')
  [ -n "$icon" ] && read -r x y w h < <(geometry "$icon") && [ -n "$h" ] && [ "$w" -gt 1 ]
}
tray_menu() {
  menu=$(xwininfo -root -children | awk '/^ +0x/ && /"Tevra": \("tevra" "Tevra"\)/ {print $1; exit}')
  [ -n "$menu" ]
}
if ! wait_for 10 tray_icon; then
  fail "no tray icon of tevra in the dock's tray"
else
  pass "tray icon at $x $y ${w}x$h"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.2 click 3
  if wait_for 5 tray_menu; then
    read -r x y w h < <(geometry "$menu")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.3 click 1
  else
    fail "a right click on the tray icon opened no menu"
  fi
fi
stops_with_zero "from the tray menu" "$artifacts/tevra.log" 1

# Quits cleanly on SIGTERM too.
start_tevra "$artifacts/tevra.log" TEVRA_DEBUG_DRAWING=1
if wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 1 ]'; then
  kill -TERM "$tevra_pid"
  stops_with_zero "on SIGTERM" "$artifacts/tevra.log" 2
else
  fail "tevra did not start a second time"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; screenshot: $shot"
  sed 's/^/  tevra: /' "$artifacts/tevra.log" | tail -20
  exit 1
fi
exit 0

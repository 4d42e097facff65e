#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra's tree stands at the bottom right of the left monitor, behind the windows; an xdotool
# drag carries it onto the right monitor, and state.json then keys it by that monitor's lasting
# UUID with its place; a click on it right after the pointer comes onto it opens the decorating
# window, whose "Random" takes the first click into it and hangs the three decorations found.
#
#   bash tree_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "tree end-to-end" "tree-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Nothing but the tree and a little snow on the desktop.
settings='{"weather.intensity": 0.05, "toys.centerpiece": true, "toys.companion": false,
  "desktop.countdownCard": false, "dock.drape": false, "menuBar.drape": false, "windows.caps": false,
  "toys.skyFlyer": false, "toys.skyShow": false, "toys.keepsakes": false}'
printf '%s\n' "$settings" >"$home/config/app.tevra.desktop/settings.json"
state="$home/data/app.tevra.desktop/state.json"
# Three decorations found, for "Random" to hang.
mkdir -p "$(dirname "$state")"
found=""
for id in ornament_star knit_hat bauble_red; do
  found+="${found:+,}{\"id\": \"winter_collectible_$id\", \"obtainedAt\": \"2025-12-01T08:30:00Z\"}"
done
printf '{"schemaVersion": 1, "collectibles": [%s]}\n' "$found" >"$state"

shot() { import -window root "png:$artifacts/tree-$1.png"; echo "$artifacts/tree-$1.png"; }

# The desktop without tevra, to tell the tree's pixels from it.
before=$(shot before)

log="$artifacts/tevra-tree.log"
: >"$log"
start_tevra_shown "$log"

# "x0 y0 x1 y1 count" of the pixels that differ from the desktop without tevra, inside the root
# rectangle "$2" (WxH+X+Y); "none" when fewer than 400. The falling snow is a few sparse specks,
# the tree a solid block; the opening with a 15-px disc also drops an xterm's prompt and cursor
# (focus changes them) and the thin snow on the dock's top, which widened the box off the tree.
changed_box() {
  local out geom count w h x y
  out=$(convert "$before" "$1" -crop "$2" +repage -compose difference -composite \
        -colorspace gray -threshold 10% -morphology Open Disk:7 -format '%@ %[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  geom=${out% *}; count=${out##* }
  if [ -z "$count" ] || [ "$count" -lt 400 ]; then echo none; return; fi
  IFS='x+' read -r w h x y <<<"$geom"
  local ox oy
  IFS='x+' read -r _ _ ox oy <<<"$2"
  echo "$((ox + x)) $((oy + y)) $((ox + x + w)) $((oy + y + h)) $count"
}

# The tree: the block of changed pixels at the bottom of the left monitor, right half, above the
# snow lying along the bottom edge.
box=none
for _ in $(seq 1 30); do
  last=$(shot standing)
  box=$(changed_box "$last" 640x480+640+504)
  [ "$box" != none ] && break
  sleep 0.5
done
if [ "$box" = none ]; then
  fail "no tree at the bottom right of the left monitor ($last)"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi
read -r x0 y0 x1 y1 _ <<<"$box"
if [ "$x1" -le 1212 ] && [ "$x1" -ge 1150 ] && [ "$y1" -ge 980 ]; then
  pass "the tree stands at the bottom right of the left monitor ($box)"
else
  fail "the tree is at $box, not with its right edge 70 pt from the monitor's edge on its bottom ($last)"
fi
echo "screenshot: $last"

# Behind the windows: xterm 3 moved with its middle onto the tree shows its own pixels there.
xterm3=$(xterm_id 3)
frame3=$(toplevel "$xterm3")
read -r ox3 oy3 w3 h3 < <(geometry "$frame3")
mx=$(((x0 + x1) / 2 - w3 / 2)); my=$(((y0 + y1) / 2 - h3 / 2))
xdotool windowmove "$frame3" "$mx" "$my"
for _ in $(seq 1 40); do
  read -r gx _ _ _ < <(geometry "$frame3")
  [ "$gx" = "$mx" ] && break
  sleep 0.25
done
sleep 0.5
covered=$(shot covered)
shows_through "$covered" "$xterm3" "the tree stands behind xterm 3"
echo "screenshot: $covered"
xdotool windowmove "$frame3" "$ox3" "$oy3"; sleep 0.5

# A point on the tree's trunk area: its middle, a third up from the bottom.
cx=$(((x0 + x1) / 2)); cy=$((y1 - (y1 - y0) / 3))
# The pointer router polls ten times a second: rest over the tree first.
xdotool mousemove "$cx" "$cy"; sleep 0.6
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((cx + step * 60)) $((cy - step * 20)); sleep 0.05
done
# Dropped right of xterm 2 on the right monitor, well above the bottom.
xdotool mousemove $((cx + 1000)) $((cy - 250)); sleep 0.3
xdotool mouseup 1
if wait_for 10 bash -c "[ -f '$state' ] && jq -e '.centerpieces.winter.screen' '$state' >/dev/null"; then
  key=$(jq -r '.centerpieces.winter.screen' "$state")
  tx=$(jq -r '.centerpieces.winter.x' "$state")
  ty=$(jq -r '.centerpieces.winter.y // 0' "$state")
  if [[ "$key" =~ ^[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$ ]]; then
    pass "state.json keys the tree by the right monitor's UUID ($key)"
  else
    fail "state.json holds '$key', not a monitor's UUID"
  fi
  # Dropped at the pointer, 1000 pt right of where it was grabbed, 250 pt higher.
  if awk -v x="$tx" -v y="$ty" 'BEGIN { exit !(x > 700 && x < 1000 && y > 200) }'; then
    pass "state.json holds its place on that monitor ($tx, $ty)"
  else
    fail "state.json holds the place $tx, $ty"
  fi
else
  fail "no tree placement in state.json after the drag"
  cat "$state" 2>/dev/null
fi
moved=$(shot moved)
box=$(changed_box "$moved" 520x980+2040+0)
if [ "$box" != none ]; then pass "the tree stands on the right monitor ($box)"
else fail "no tree on the right monitor after the drag ($moved)"; fi
# (Right of xterm 3, whose top may carry snow now.)
if [ "$(changed_box "$moved" 270x480+1010+504)" = none ]; then pass "the left monitor's bottom is bare again"
else fail "the tree is still on the left monitor ($moved)"; fi
echo "screenshot: $moved"

if [ "$box" = none ]; then exit 1; fi

# Off the tree onto the bare desktop of its monitor, until no overlay lies under the pointer any
# more (the routing let go); then onto the tree and a click at once, before the routing's next
# look: the click still opens the decorating window.
read -r x0 y0 x1 y1 _ <<<"$box"
cx=$(((x0 + x1) / 2)); cy=$((y1 - (y1 - y0) / 3))
xdotool mousemove 1400 800
overlays=$(xdotool search --name "^Tevra overlay\$" | tr '\n' ' ')
under_pointer() { xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'; }
if wait_for 5 bash -c "! grep -qw \"\$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')\" <<<'$overlays'"; then
  pass "off the tree, the overlay lets the pointer through again"
else
  fail "the overlay still takes the pointer off the tree (window $(under_pointer), overlays $overlays)"
fi
xdotool mousemove "$cx" "$cy" click 1
if wait_for 10 bash -c 'xdotool search --onlyvisible --name "^Christmas Tree\$" >/dev/null'; then
  pass "a click on the tree opens the decorating window"
else
  fail "no decorating window after a click on the tree"
  sed 's/^/  tevra: /' "$log"
fi
# The first click into the fresh window, on "Random" (the footer's left button, bottom right), as
# soon as it shows, with the tree's overlay still taking the pointer where it was, hangs all three:
# state.json lists three ornaments on the tree.
decorating=$(xdotool search --onlyvisible --name "^Christmas Tree\$" | head -n1)
hung() { jq '[.centerpieces[]?.ornaments[]?] | length' "$state" 2>/dev/null || echo 0; }
if [ -n "$decorating" ]; then
  read -r wx wy ww wh < <(geometry "$decorating")
  rx=$((wx + ww - 18 - 110 - 8 - 45)); ry=$((wy + wh - 18 - 12))
  xdotool mousemove "$rx" "$ry" click 1
  if wait_for 10 bash -c "[ \"\$(jq '[.centerpieces[]?.ornaments[]?] | length' '$state' 2>/dev/null)\" = 3 ]"; then
    pass "the first click on \"Random\" hung the three decorations"
  else
    fail "the first click on \"Random\" hung $(hung) decoration(s)"
  fi
fi
# Its tree pane shows the night sky once drawn.
sky=no
for _ in $(seq 1 40); do
  window=$(shot window)
  if [ -n "$decorating" ]; then
    read -r wx wy _ _ < <(geometry "$decorating")
    read -r r g b <<<"$(pixel "$window" $((wx + 10)) $((wy + 10)))"
    if [ "$b" -gt $((r + 20)) ] && [ "$r" -lt 60 ]; then sky=yes; break; fi
  fi
  sleep 0.25
done
if [ "$sky" = yes ]; then pass "the decorating window shows the tree on its night sky"
else fail "the decorating window shows no night sky ($window)"; fi
echo "screenshot: $window"
import -window root "png:$artifacts/tree-random.png"
echo "screenshot: $artifacts/tree-random.png"

# Back onto the tree until its overlay takes the pointer, then straight onto xterm 2's title bar on
# the same monitor and a click at once, before the routing's next look: the click reaches xterm 2.
xterm2=$(xterm_id 2)
if [ -n "$decorating" ] && [ -n "$xterm2" ]; then
  xdotool windowactivate --sync "$decorating" 2>/dev/null
  xdotool mousemove "$cx" "$cy"
  if wait_for 5 bash -c "grep -qw \"\$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')\" <<<'$overlays'"; then
    read -r fx fy fw _ < <(geometry "$(toplevel "$xterm2")")
    xdotool mousemove $((fx + fw / 2)) $((fy + 8)) click 1
    if wait_for 3 bash -c "[ \"\$(xdotool getactivewindow)\" = \"$xterm2\" ]"; then
      pass "a click just off the tree reaches the window it is on"
    else
      fail "a click just off the tree did not reach xterm 2 (active: $(xdotool getactivewindow))"
    fi
  else
    fail "the tree's overlay never took the pointer on the tree (window $(under_pointer))"
  fi
fi

kill "$tevra_pid"; stops_with_zero "after SIGTERM"
if [ "$failures" -gt 0 ]; then exit 1; fi

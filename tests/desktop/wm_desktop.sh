#!/usr/bin/env bash
# End to end on one desktop of desktop-session's choice (openbox, i3, icewm, fluxbox or none): the
# real tevra with "debug.outlines" shows its overlays above the xterms, leaves them intact, and
# outlines each xterm's whole frame, title bar and borders included (i3 publishes no frame extents;
# without a window manager there is no frame), with the open top edge in green where it shows.
# The backend finds the desktop's panel as the dock, and tevra's tray icon is legible on it. A
# screenshot per desktop is kept as <artifacts>/desktop-<wm>.png.
#
#   bash wm_desktop.sh <path-to-tevra> <artifacts-dir> <wm> [on|off]
#
# The last word switches the compositor (on by default); without one the overlays need shaping to
# leave the desktop visible.
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
if [ "${3:-}" != "--inside" ]; then
  export TEVRA_TEST_WM="${3:?which window manager}"
  session_args=(--wm "$TEVRA_TEST_WM" --compositor "${4:-on}")
fi
enter_desktop "desktop $TEVRA_TEST_WM end-to-end" "wm-$TEVRA_TEST_WM-session.png" "$@"

# ---- inside the virtual desktop ----
wm=$TEVRA_TEST_WM
private_home

# The dock, as the backend sees it.
probe="$(dirname "$tevra")/tests/tevra_desktop_probe"
dock_edge() { timeout 20 "$probe" | jq -r 'select(has("dock")) | .dock | if . == null then "none" else .edge end'; }
dock_at_bottom() { [ "$(dock_edge)" = bottom ]; }
if [ -x "$probe" ]; then
  # Some panels map a second time once they have found the compositor.
  if wait_for 10 dock_at_bottom; then pass "$wm: the panel is the dock, at the bottom"
  else fail "$wm: dock '$(dock_edge)'"; fi
else
  fail "no desktop probe at $probe"
fi

mkdir -p "$home/config/app.tevra.desktop"
echo '{"debug.outlines": true}' >"$home/config/app.tevra.desktop/settings.json"
: >"$artifacts/wm-$wm-tevra.log"
start_tevra "$artifacts/wm-$wm-tevra.log"
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "$wm: tevra showed no overlays"
  sed 's/^/  tevra: /' "$artifacts/wm-$wm-tevra.log"
  exit 1
fi

# "r g b" of a pixel is the colour wanted within a tolerance.
near() { local r g b; read -r r g b <<<"$1"; [ $((${r#-} - $2)) -le 30 ] && [ $(($2 - r)) -le 30 ] &&
  [ $((g - $3)) -le 30 ] && [ $(($3 - g)) -le 30 ] && [ $((b - $4)) -le 30 ] && [ $(($4 - b)) -le 30 ]; }
backgrounds=("29 39 51" "42 34 51" "34 51 34")  # the xterms' own colours

shot="$artifacts/desktop-$wm.png"
fills_monitor() {
  xrandr --listmonitors | awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" '
    NR > 1 {split($3, a, /[x+\/]/); if (a[1] == w && a[3] == h && a[5] == x && a[6] == y) found = 1}
    END {exit !found}'
}
check_outlines() {
  local i x fx fy fw fh cx cy cw ch title rgb r g b ok=0
  import -window root "png:$shot"
  for i in 1 2 3; do
    x=$(xterm_id "$i")
    read -r fx fy fw fh < <(geometry "$(toplevel "$x")")
    read -r cx cy cw ch < <(geometry "$x")
    title=$((cy - fy))
    if [ "$wm" = none ]; then [ "$title" -eq 0 ] || { fail "$wm: xterm $i has a frame without a window manager"; ok=1; }
    elif [ "$title" -lt 10 ]; then fail "$wm: xterm $i has no title bar above it ($title px)"; ok=1; fi
    # Intact: its own colour in the middle of it, under the overlay's faint tint.
    rgb=$(pixel "$shot" $((cx + cw / 2)) $((cy + ch / 2)))
    # shellcheck disable=SC2086
    near "$rgb" ${backgrounds[i - 1]} || { [ "${1:-}" = -v ] && fail "$wm: xterm $i not intact: $rgb"; ok=1; }
    # A window that fills a whole monitor (i3 tiles a lone window so) counts as full screen: that
    # monitor's overlay steps aside, and there is no outline to see.
    fills_monitor "$fx" "$fy" "$fw" "$fh" && continue
    # The outline runs down the frame's left edge, beside the title bar (beside the window without one).
    read -r r g b <<<"$(pixel "$shot" $((fx + 1)) $((fy + (title > 4 ? title / 2 : fh / 2))))"
    if ! { [ "$b" -gt 180 ] && [ "$r" -lt 90 ]; }; then
      [ "${1:-}" = -v ] && fail "$wm: no blue outline beside xterm $i's title bar at $((fx + 1)) ($r $g $b)"; ok=1
    fi
    # The open top edge, green, just above the frame where the frame does not start at the top.
    if [ "$fy" -ge 4 ]; then
      read -r r g b <<<"$(pixel "$shot" $((fx + fw / 2)) $((fy - 2)))"
      if ! { [ "$g" -gt 150 ] && [ "$r" -lt 120 ] && [ "$b" -lt 150 ]; }; then
        [ "${1:-}" = -v ] && fail "$wm: no green open edge above xterm $i ($r $g $b)"; ok=1
      fi
    fi
  done
  return $ok
}
# The tracker polls twice a second and the overlays draw within a frame: allow for a slow machine.
if wait_for 10 check_outlines; then
  pass "$wm: every xterm intact, outlined around its title bar and borders"
else
  check_outlines -v
fi

# The tray icon is legible on this panel, light (icewm, fluxbox) or dark: its light glyph has a
# dark rim, so its own window shows both.
icon=$(xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/ {print $1; exit}')
if [ -z "$icon" ]; then
  fail "$wm: no tray icon of tevra in the panel's tray"
else
  read -r ix iy iw ih < <(geometry "$icon")
  read -r darkest lightest < <(convert "$shot" -crop "${iw}x${ih}+${ix}+${iy}" -colorspace gray \
    -format '%[fx:int(100*minima)] %[fx:int(100*maxima)]' info:)
  if [ "$darkest" -lt 35 ] && [ "$lightest" -gt 80 ]; then pass "$wm: tray icon light and dark ($darkest..$lightest %)"
  else fail "$wm: tray icon at $ix $iy ${iw}x$ih is not legible: grey $darkest..$lightest %"; fi
fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM ($wm)"
[ "$failures" -eq 0 ]

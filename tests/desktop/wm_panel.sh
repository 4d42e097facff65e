#!/usr/bin/env bash
# End to end on one desktop of desktop-session's choice (openbox + tint2, i3 + i3bar, icewm's
# taskbar, fluxbox's toolbar): its panel is respected. The visible frames the backend reads leave
# the panel out; after a minute of snow at intensity 1.0 a garland and a pile lie on the panel,
# while the rows of its labels, buttons and tray show no snow and no garland (compared with the
# same panel while tevra runs with the weather off); the band garland steps aside for a maximised
# window: its title bar rows show no garland colours (compared with the same window maximised while
# tevra runs with the garland off). Screenshots: <artifacts>/panel-<wm>-<reference|snow|title-
# reference|maximised>.png.
#
#   bash wm_panel.sh <path-to-tevra> <artifacts-dir> <wm> [on|off]
#
# The last word switches the compositor (on by default). Fails (never passes quietly) when the
# virtual desktop cannot start. Hard time limit: 600 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
if [ "${3:-}" != "--inside" ]; then
  export TEVRA_TEST_WM="${3:?which window manager}" TEVRA_TEST_COMPOSITOR="${4:-on}"
  session_args=(--wm "$TEVRA_TEST_WM" --compositor "$TEVRA_TEST_COMPOSITOR")
fi
tag="${TEVRA_TEST_WM:-}-${TEVRA_TEST_COMPOSITOR:-on}"
if [ "${3:-}" != "--inside" ]; then
  mkdir -p "${2:?artifacts}"
  timeout --kill-after=10 600 bash "$here/../../scripts/desktop-session" "${session_args[@]}" \
    --screenshot "$2/panel-$tag-session.png" --interval 3 -- bash "$0" "$1" "$2" --inside
  status=$?
  case $status in
    0) echo "PASS: panel on $tag" ;;
    124|137) echo "FAIL: time limit reached" ;;
    *) echo "FAIL: panel on $tag (status $status)" ;;
  esac
  exit "$status"
fi
tevra=$1 artifacts=$2

# ---- inside the virtual desktop ----
private_home
mkdir -p "$home/config/app.tevra.desktop"
probe="$(dirname "$tevra")/tests/tevra_desktop_probe"
[ -x "$probe" ] || { fail "no desktop probe at $probe"; exit 1; }

read_bottom_panel "$probe" "$tag"
pass "$tag: the panel is the dock: ${pw}x$ph+$px+$py"

# Every visible frame leaves the panel out.
overlapping=$(timeout 20 "$probe" | jq -r 'select(has("screens")) | .screens[] | .visibleFrame | @tsv' |
  awk -v x="$gx" -v y="$gy" -v w="$pw" -v h="$ph" '
    $1 < x + w && $1 + $3 > x && $2 < y + h && $2 + $4 > y {print $1, $2, $3, $4}')
if [ -z "$overlapping" ]; then pass "$tag: no visible frame reaches into the panel"
else fail "$tag: visible frames over the panel: $overlapping"; fi
# A monitor without the panel keeps its whole frame (fluxbox's work area shortens every monitor).
cut=$(timeout 20 "$probe" | jq -r 'select(has("screens")) | .screens[] | [.frame, .visibleFrame] | map(@tsv) | join(" ")' |
  awk -v x="$gx" -v w="$pw" '!($1 < x + w && $1 + $3 > x) && ($1 != $5 || $2 != $6 || $3 != $7 || $4 != $8) {print}')
if [ -z "$cut" ]; then pass "$tag: the monitor without the panel keeps its whole frame"
else fail "$tag: a monitor without the panel lost part of its frame: $cut"; fi

# Counts of pixels in a region "WxH+X+Y": that turned near white (snow) or garland green, against
# the reference. The clock and the tray change by themselves, but never to white snow or green tufts.
changed_to() {
  local kind=$1 region=$2 now=$3 fx
  case $kind in
    white) fx='min(v.r, min(v.g, v.b)) > 0.9 && min(u.r, min(u.g, u.b)) < 0.75 ? 1 : 0' ;;
    green)
      # Green of the panel's own (icewm's clock digits and load graphs) moves: around any green
      # the reference shows, nothing counts.
      convert "$reference[$region]" -fx 'g > 0.3 && g > 1.4 * r && g > 1.15 * b ? 1 : 0' \
        -morphology Dilate Rectangle:41x61 "$artifacts/panel-$tag-mask.png"
      convert "$now[$region]" "$artifacts/panel-$tag-mask.png" \
        -fx '(u.g > 0.3 && u.g > 1.4 * u.r && u.g > 1.15 * u.b) && v.r < 0.5 ? 1 : 0' \
        -format '%[fx:int(mean * w * h + 0.5)]' info:
      return ;;
  esac
  convert "$reference[$region]" "$now[$region]" -fx "$fx" -format '%[fx:int(mean * w * h + 0.5)]' info:
}
count_in() {  # near-white or green pixels in a region of one screenshot
  local kind=$1 region=$2 shot=$3 fx
  case $kind in
    white) fx='min(r, min(g, b)) > 0.85 ? 1 : 0' ;;
    green) fx='g > 0.3 && g > 1.4 * r && g > 1.15 * b ? 1 : 0' ;;
  esac
  convert "$shot[$region]" -fx "$fx" -format '%[fx:int(mean * w * h + 0.5)]' info:
}

# xterm 1 maximised (i3 tiles it at the top already), and the garland's colours in a box of a screenshot.
x=$(xterm_id 1)
top=$(toplevel "$x")
maximise() { wmctrl -i -r "$x" -b "$1,maximized_vert,maximized_horz"; }
maximised() { local fy fw; read -r _ fy fw _ < <(geometry "$top"); [ "$fy" -le 2 ] && [ "$fw" -ge 600 ]; }
restored() { [ "$TEVRA_TEST_WM" = i3 ] || ! maximised; }
title_rows() {  # the title bar's rows of the maximised window, inside its borders, on the screen
  local fx fy fw cy x0 y0
  read -r fx fy fw _ < <(geometry "$top")
  read -r _ cy _ _ < <(geometry "$x")
  x0=$((fx + 4 > 0 ? fx + 4 : 0)) y0=$((fy > 0 ? fy : 0))  # icewm puts a maximised frame's border off the screen
  echo "$((fx + fw - 4 - x0))x$((cy - y0))+$x0+$y0"
}
garland_colours() {  # strands' green, red and gold bulbs
  convert "$2[$1]" -fx '(g > 0.3 && g > 1.4 * r && g > 1.15 * b) || (r > 0.5 && r > 2 * g && r > 2 * b) ||
    (r > 0.7 && g > 0.5 && b < 0.3) ? 1 : 0' -format '%[fx:int(mean * w * h + 0.5)]' info:
}
last_title=""
title_settled() {  # the same title bar rows at two looks in a row
  local now
  maximised || return 1
  import -window root "png:$1"
  now=$(convert "$1[$(title_rows)]" -format '%#' info:)
  [ "$now" = "$last_title" ] && return 0
  last_title=$now
  return 1
}

# The reference: the panel with tevra's tray icon, the weather off; then the maximised window's
# title bar with the garland off. Hats and the countdown card stay home in both runs: their red
# would read as bulbs.
reference="$artifacts/panel-$tag-reference.png"
printf '%s\n' '{"weather.enabled": false, "menuBar.drape": false, "windows.caps": false, "desktop.countdownCard": false}' \
  >"$home/config/app.tevra.desktop/settings.json"
log="$artifacts/panel-$tag-tevra.log"
: >"$log"
start_tevra "$log"
tray_icon() { xwininfo -root -tree | awk '/"Tevra": \("tevra" "Tevra"\)/ && $4 !~ /^1x1/ {print $1; exit}'; }
has_tray_icon() { [ -n "$(tray_icon)" ]; }
wait_for 20 has_tray_icon || fail "$tag: no tray icon of tevra"
# The panel lays its tray out once the icon is in it: wait until the icon stands still.
last_icon=""
icon_settled() {  # the same place at two polls in a row
  local g
  g=$(geometry "$(tray_icon)")
  [ -n "$g" ] && [ "$g" = "$last_icon" ] && return 0
  last_icon=$g
  return 1
}
wait_for 10 icon_settled
import -window root "png:$reference"
title_reference="$artifacts/panel-$tag-title-reference.png"
maximise add
wait_for 15 title_settled "$title_reference" || fail "$tag: xterm 1 was not maximised ($(geometry "$top"))"
reference_title=$(garland_colours "$(title_rows)" "$title_reference")
maximise remove
wait_for 15 restored || fail "$tag: xterm 1 stays maximised"
kill -TERM "$tevra_pid"
stops_with_zero "with the weather off ($tag)"

# "All the way round": the garland still stays off the panel's labels.
printf '%s\n' '{"weather.intensity": 1.0, "dock.exact": true, "dock.drapeWraps": true, "windows.caps": false,
  "desktop.countdownCard": false}' >"$home/config/app.tevra.desktop/settings.json"
start_tevra "$log"
expect_overlays "$log"
started=$SECONDS
shot="$artifacts/panel-$tag-snow.png"
content="${pw}x$((ph - 6))+$px+$((py + 3))"  # the rows of the panel's labels
# The same rows but for 8 px at each end, where no label is: the elf may stand on the ground right
# beside a bar that does not span its monitor (tint2), its arm over the bar's rounded end.
labels="$((pw - 16))x$((ph - 6))+$((px + 8))+$((py + 3))"
above="${pw}x60+$px+$((py - 60))"

# Over a minute of snow at full intensity, nothing white nor green comes over the panel's rows.
# The garland and a pile show up on the panel in that time (a busy machine may take up to 160 s).
# Tevra's own tray icon changes by itself (struck through while the weather is off, a dot for a
# waiting door): its pixels are left out of the panel's and judged on their own below.
icon=$(tray_icon)
iconbox="1x1+0+0"
if [ -n "$icon" ]; then read -r ix iy iw ih < <(geometry "$icon"); iconbox="${iw}x$ih+$ix+$iy"; fi
worst_white=0 worst_green=0 garland=0 pile=0 most=0 grew=$SECONDS
while [ $((SECONDS - started)) -lt 60 ] || [ "$pile" -lt "$pw" ]; do
  # A busy machine draws fewer frames and the pile grows slower: wait while it grows.
  [ $((SECONDS - grew)) -gt 60 ] || [ $((SECONDS - started)) -gt 300 ] && break
  import -window root "png:$shot"
  w=$(($(changed_to white "$content" "$shot") - $(changed_to white "$iconbox" "$shot")))
  g=$(($(changed_to green "$labels" "$shot") - $(changed_to green "$iconbox" "$shot")))
  [ "$w" -gt "$worst_white" ] && worst_white=$w
  [ "$g" -gt "$worst_green" ] && worst_green=$g
  garland=$(count_in green "$above" "$shot")
  pile=$(count_in white "$above" "$shot")
  [ "$pile" -gt "$most" ] && most=$pile grew=$SECONDS
  sleep 2
done
echo "$tag: panel rows: at most $worst_white new white and $worst_green new green pixels; above it: garland $garland, snow $pile"
if [ "$worst_white" -le 4 ]; then pass "$tag: no snow over the panel's labels"
else fail "$tag: $worst_white snow pixels over the panel's labels"; fi
if [ "$worst_green" -le 4 ]; then pass "$tag: no garland over the panel's labels"
else fail "$tag: $worst_green garland pixels over the panel's labels"; fi
if [ "$garland" -gt 1000 ]; then pass "$tag: a garland on the panel"; else fail "$tag: no garland on the panel ($garland)"; fi
if [ "$pile" -ge "$pw" ]; then pass "$tag: a pile on the panel"; else fail "$tag: no pile on the panel ($pile)"; fi

# The tray icon is whole: no garland over it, and its light glyph and dark rim both show.
if [ -n "$icon" ]; then
  n=$(count_in green "$iconbox" "$shot")
  read -r darkest lightest < <(convert "$shot[$iconbox]" -colorspace gray \
    -format '%[fx:int(100*minima)] %[fx:int(100*maxima)]' info:)
  if [ "$n" -le 2 ] && [ "$darkest" -lt 35 ] && [ "$lightest" -gt 80 ]; then pass "$tag: the tray icon is whole"
  else fail "$tag: the tray icon at $iconbox is covered: $n green pixels, grey $darkest..$lightest %"; fi
fi

# The band garland lies along the top of a monitor where no window reaches its top; maximised, xterm
# 1's title bar rows show no more garland colours than with the garland off. i3 tiles the xterms
# on one monitor or on both, as they come: where it fills both tops, the garland on the panel above
# is what shows the screen is not blank.
band=""
for monitor in 0 1280; do
  free=1
  for id in 1 2 3; do
    win=$(xterm_id "$id"); [ -n "$win" ] || continue
    read -r fx fy fw _ < <(geometry "$(toplevel "$win")")
    [ "$fy" -le 24 ] && [ $((fx + fw)) -gt "$monitor" ] && [ "$fx" -lt $((monitor + 1280)) ] && free=0
  done
  if [ "$free" = 1 ]; then band="1200x24+$((monitor + 40))+0"; break; fi
done
if [ -z "$band" ]; then
  echo "  $tag: windows reach the top of both monitors: no free band to look at"
else
  n=$(garland_colours "$band" "$shot")
  if [ "$n" -gt 200 ]; then pass "$tag: the band garland shows at the top of a monitor no window reaches ($band: $n)"
  else fail "$tag: no band garland at the top of a monitor no window reaches ($band: $n)"; fi
fi
maximised_shot="$artifacts/panel-$tag-maximised.png"
maximise add
title_new=""
title_clear() {  # snow keeps falling over the title bar: no waiting for it to settle
  maximised || return 1
  import -window root "png:$maximised_shot"
  title_new=$(($(garland_colours "$(title_rows)" "$maximised_shot") - reference_title))
  [ "$title_new" -le 4 ]
}
if wait_for 15 title_clear; then pass "$tag: no band garland over a maximised window's title bar ($(title_rows))"
else fail "$tag: the band garland lies over the maximised window's title bar ($(title_rows): ${title_new:-?} new pixels)"; fi

kill -TERM "$tevra_pid"
stops_with_zero "after the snow ($tag)"
[ "$failures" -eq 0 ]

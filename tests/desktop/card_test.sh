#!/usr/bin/env bash
# End to end on a private virtual desktop: the countdown card stands 8 pt in from the top right of
# the primary (left) monitor, below the application windows; it is drawn (screenshot); presses in
# its transparent 8-pt band reach the desktop below, presses on the card drag it; its place is
# saved under "Tevra.CountdownCard" and comes back at the next launch; the window tracker lists it
# among the desktop widgets, and snow piles up along its top (screenshot card-snow.png).
#
#   bash card_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "countdown card end-to-end" "card-desktop.png" "$@"

# ---- inside the virtual desktop ----
private_home
log="$artifacts/tevra-card.log"
settings="$home/config/app.tevra.desktop/settings.json"
card() { xdotool search --onlyvisible --name '^Tevra countdown card$' 2>/dev/null | head -n1; }
card_shown() { [ -n "$(card)" ]; }
# The top-level window under a root point (input shapes honoured), as a decimal id.
window_at() {
  xdotool mousemove "$1" "$2" sleep 0.2
  eval "$(xdotool getmouselocation --shell)"
  echo "$WINDOW"
}

: >"$log"
start_tevra "$log"
if ! wait_for 20 card_shown; then
  fail "tevra showed no countdown card"
  sed 's/^/  tevra: /' "$log" | tail -20
  exit 1
fi
id=$(card)
sleep 1.5
read -r x y w h < <(geometry "$id")
# The left monitor is 1280 wide; tint2 reserves the bottom only, so the top is the visible top.
if [ "$x $y $w $h" = "912 8 360 180" ]; then pass "the card stands 8 pt in from the top right: $x $y ${w}x$h"
else fail "the card is at $x $y ${w}x$h, not 912 8 360x180"; fi

shot="$artifacts/card-shown.png"
# The winter card is red; its corners (inside the 8-pt band) show the desktop. A busy machine may
# map the card a moment before its first picture reaches the screen.
card_red() {
  import -window root "png:$shot"
  read -r r g b <<<"$(pixel "$shot" $((x + w / 2)) $((y + 60)))"
  [ "$r" -gt 120 ] && [ "$r" -gt $((2 * g)) ]
}
if wait_for 10 card_red; then pass "the card is drawn red ($r $g $b)"
else fail "the card's middle is $r $g $b, not the red card"; fi
convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "png:$artifacts/card-crop.png"
colours=$(convert "$artifacts/card-crop.png" -format '%k' info:)
if [ "$colours" -gt 40 ]; then pass "the card shows text and figures ($colours colours)"
else fail "the card looks blank ($colours colours)"; fi

# It counts: the seconds box (the right one of four) shows another figure 1.5 s later (a
# passing flake changes far fewer pixels than a new figure).
secs() { import -window root -crop "70x66+$((x + w - 8 - 16 - 72))+$((y + h - 8 - 14 - 66))" "png:$1"; }
secs "$artifacts/card-seconds-1.png"; sleep 1.5; secs "$artifacts/card-seconds-2.png"
changed=$(compare -metric AE "$artifacts/card-seconds-1.png" "$artifacts/card-seconds-2.png" null: 2>&1 | cut -d' ' -f1)
if [ "${changed%.*}" -gt 80 ]; then pass "the seconds count ($changed pixels changed)"
else fail "the seconds box did not change in 1.5 s ($changed pixels)"; fi

# Snow settles on it like on any widget: the window tracker (here the sensing probe, another
# process) lists the card among the desktop widgets, its card rectangle 8 pt inside the panel.
probe="$(dirname "$tevra")/tests/tevra_sensing_probe"
if [ -x "$probe" ]; then
  read -r gx gy gw gh <<<"$(to_global "$x" "$y" "$w" "$h")"
  want="$((gx + 8)) $((gy + 8)) $((gw - 16)) $((gh - 16))"
  widgets=$(timeout 20 "$probe" | jq -r 'select(has("widgets")) | .widgets[] | .frame | map(round) | join(" ")')
  if echo "$widgets" | grep -qx "$want"; then pass "the sensing probe lists the card among the widgets: $want"
  else fail "the widgets the probe lists ($(echo $widgets)) hold no card at $want"; fi
else
  fail "no sensing probe at $probe"
fi

# Below the application windows: under a window moved over it, the window is on top.
xt=$(xterm_id 2)
if [ -n "$xt" ]; then
  xdotool windowmove "$xt" 1000 40
  sleep 1
  top=$(toplevel "$xt")
  if [ "$(stack_index "$top")" -lt "$(stack_index "$id")" ]; then pass "the card lies under xterm 2"
  else fail "the card is stacked over xterm 2 ($(stack_index "$id") vs $(stack_index "$top"))"; fi
  import -window root "png:$artifacts/card-under-xterm.png"
  xdotool windowmove "$xt" 1480 220
  sleep 1
fi

# The band passes presses through; the card takes them.
band=$(window_at $((x + 3)) $((y + h / 2)))
on=$(window_at $((x + w / 2)) $((y + h / 2)))
if [ "$band" != "$id" ]; then pass "the 8-pt band passes the pointer to the window below ($band)"
else fail "the band takes the pointer"; fi
if [ "$on" = "$id" ]; then pass "the card takes the pointer"; else fail "the card does not take the pointer ($on)"; fi

# A drag on the card moves it and saves its place.
xdotool mousemove $((x + 150)) $((y + 90)) sleep 0.2 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((x + 150 - step * 40)) $((y + 90 + step * 30)); sleep 0.05
done
xdotool mouseup 1
sleep 1
read -r nx ny nw nh < <(geometry "$id")
if [ "$nx $ny" = "$((x - 400)) $((y + 300))" ]; then pass "the drag moved the card to $nx $ny"
else fail "after the drag the card is at $nx $ny, not $((x - 400)) $((y + 300))"; fi
import -window root "png:$artifacts/card-dragged.png"

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"
want="$(to_global "$nx" "$ny" "$nw" "$nh")"
saved=$(jq -r '.["Tevra.CountdownCard"] | if type == "object" then .value else . end' "$settings" 2>/dev/null)
if [ "$saved" = "$want" ]; then pass "the place is kept under Tevra.CountdownCard: $saved"
else fail "Tevra.CountdownCard holds '$saved', not '$want'"; fi

# Thick snow for the second launch, and xterm 1 out of the way of the card's new place.
jq '. + {"weather.intensity": 0.95}' "$settings" >"$settings.new" && mv "$settings.new" "$settings"
xt1=$(xterm_id 1)
[ -n "$xt1" ] && xdotool windowmove "$xt1" 60 600
start_tevra "$log"
if wait_for 20 card_shown; then
  sleep 1
  read -r rx ry rw rh < <(geometry "$(card)")
  if [ "$rx $ry" = "$nx $ny" ]; then pass "the card comes back at $rx $ry"
  else fail "after a restart the card is at $rx $ry, not $nx $ny"; fi
  import -window root "png:$artifacts/card-restarted.png"

  # Snow settles on the card's top (8 pt inside the panel): the row 4 px above it turns white
  # along the card, while the same row beside the card only sees flakes go by.
  shot="$artifacts/card-snow.png"
  white() { convert "$shot" -crop "$3x1+$1+$2" +repage -colorspace gray -threshold 85% -format '%[fx:int(100*mean)]' info:; }
  row=$((ry + 8 - 4))
  piled() {
    import -window root "png:$shot"
    on=$(white $((rx + 28)) "$row" $((rw - 56))); beside=$(white $((rx + rw + 40)) "$row" $((rw - 56)))
    [ "$on" -ge 80 ] && [ "$beside" -le 20 ]
  }
  if wait_for 60 piled; then pass "snow piles on the card's top ($on % white above it, $beside % beside)"
  else fail "no pile on the card's top: $on % white above it, $beside % beside"; fi
  convert "$shot" -crop "$((rw + 80))x$((rh / 2))+$((rx - 40))+$((ry - 20))" +repage "png:$artifacts/card-snow-crop.png"
else
  fail "the card did not show after a restart"
fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM"

report_failures "$log"
echo "all countdown card checks passed"

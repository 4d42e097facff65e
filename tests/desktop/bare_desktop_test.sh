#!/usr/bin/env bash
# End to end on a private virtual desktop without a compositing manager, where the X server shows
# every window opaque: at intensity 1.0 over a light root picture, the snow falls on the sky behind
# the windows without a black flake (the sky is watched as often as the server answers and in 30
# screenshots), and a line typed into an xterm meanwhile arrives exactly as typed (a server busy
# with reshaped windows answers late and a terminal repeats or drops letters). Prints the X
# server's round-trip time to another client while it snows.
#
#   bash bare_desktop_test.sh <path-to-tevra> <artifacts-dir>
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
session_args=(--compositor off)
desktop_limit=400
enter_desktop "bare desktop end-to-end" "bare-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
typing_pid=""
trap 'if [ -n "$tevra_pid" ] && kill -0 "$tevra_pid" 2>/dev/null; then kill -KILL "$tevra_pid"; fi
      if [ -n "$typing_pid" ] && kill -0 "$typing_pid" 2>/dev/null; then kill -TERM "$typing_pid"; fi
      rm -rf "$home"' EXIT
mkdir -p "$home/config/app.tevra.desktop"
# The sleigh and the fireworks cross the sky with dark pixels of their own: not this run's.
printf '%s\n' '{"weather.intensity": 1.0, "toys.skyFlyer": false, "toys.skyShow": false}' \
  >"$home/config/app.tevra.desktop/settings.json"
watcher="$(dirname "$tevra")/tests/tevra_watch_probe"
latency="$(dirname "$tevra")/bench/tevra_x_latency"
rm -f "$artifacts"/bare-sky-*.png "$artifacts"/bare-dark.ppm
log="$artifacts/tevra-bare.log"
: >"$log"

# A light sky, set as feh and hsetroot set one: dark specks on it are what a black flake looks like.
sky_rgb="200 216 232"
hsetroot -solid '#c8d8e8' >/dev/null 2>&1 || { fail "hsetroot could not set the root picture"; exit 1; }
start_tevra_shown "$log"

# The sky: the right monitor between xterm 2 and the garland down the right edge, under the top
# garland and above the ground's pile.
read -r x2 _ w2 _ < <(geometry "$(toplevel "$(xterm_id 2)")")
sky_x=$((x2 + w2 + 40)); sky_y=120; sky_w=$((2500 - sky_x)); sky_h=760
[ "$sky_w" -ge 200 ] || { fail "xterm 2 leaves no sky on the right monitor ($x2 + $w2)"; exit 1; }
sky="${sky_w}x${sky_h}+${sky_x}+${sky_y}"
# Pixels of a screenshot's sky: dark ones (under a quarter of white), snow-white ones, and the
# sky's mean colour ("r g b").
dark_in() { convert "$1" -crop "$sky" +repage -colorspace Gray -threshold 25% -format '%[fx:round((1-mean)*w*h)]' info:; }
white_in() { convert "$1" -crop "$sky" +repage -colorspace Gray -threshold 92% -format '%[fx:round(mean*w*h)]' info:; }
mean_in() { convert "$1" -crop "$sky" +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }

# Snow falls on the sky, over the root picture (no flake yet is no picture to judge).
snows() { import -window root "png:$artifacts/bare-sky-0.png"; [ "$(white_in "$artifacts/bare-sky-0.png")" -ge 20 ]; }
if wait_for 30 snows; then pass "snow falls on the sky ($(white_in "$artifacts/bare-sky-0.png") white pixels)"
else fail "no snow on the sky ($(white_in "$artifacts/bare-sky-0.png") white pixels)"; fi
read -r r g b <<<"$(mean_in "$artifacts/bare-sky-0.png")"
read -r sr sg sb <<<"$sky_rgb"
if [ $((r - sr)) -ge -12 ] && [ $((g - sg)) -ge -12 ] && [ $((b - sb)) -ge -12 ]; then
  pass "the sky shows the root picture under the snow (mean $r $g $b)"
else
  fail "the sky is not the root picture under the snow (mean $r $g $b, root $sky_rgb)"
fi

# A line typed into a terminal meanwhile; the watch probe reads the sky beside it.
"$latency" 12 >"$artifacts/bare-latency.txt" 2>&1 &
latency_pid=$!
"$watcher" 25 "$sky_x" "$sky_y" "$sky_w" "$sky_h" "$artifacts/bare-dark.ppm" 0,0,0/25 >"$artifacts/bare-watch.txt" 2>&1 &
watch_pid=$!
typed="$home/typed.txt"
line="The quick brown fox jumps over the lazy dog 0123456789"
xterm -T tevra-typing -geometry 70x4+80+520 -e sh -c "cat > '$typed'" &
typing_pid=$!
if ! wait_for 15 bash -c '[ -n "$(xdotool search --onlyvisible --name "^tevra-typing\$" 2>/dev/null)" ]'; then
  fail "the typing xterm did not show"
else
  typing=$(xdotool search --onlyvisible --name '^tevra-typing$' | head -n1)
  xdotool windowactivate --sync "$typing" 2>/dev/null || xdotool windowfocus --sync "$typing"
  # Keys repeat only when held 2 s, not 0.66 s: a two-core machine compiling beside the run holds
  # the server back for most of a second now and then, with or without tevra (xsnow's worst there
  # is half a second); windows reshaped every frame held it for seconds.
  xset r rate 2000 25
  xdotool type --delay 40 "$line"
  xdotool key Return
  if wait_for 20 bash -c "[ \"\$(wc -l <'$typed' 2>/dev/null || echo 0)\" -ge 1 ]"; then
    got=$(head -n1 "$typed")
    if [ "$got" = "$line" ]; then pass "the typed line arrived exactly"
    else fail "typed '$line', the terminal got '$got'"; fi
  else
    fail "the typed line never arrived ($(cat "$typed" 2>/dev/null))"
  fi
fi

# Thirty screenshots of the sky while it snows: none holds a dark pixel, most hold snow.
snowy=0
for i in $(seq 1 30); do
  shot="$artifacts/bare-sky-$i.png"
  import -window root "png:$shot"
  dark=$(dark_in "$shot")
  [ "$(white_in "$shot")" -ge 20 ] && snowy=$((snowy + 1))
  [ "$dark" -eq 0 ] || fail "screenshot $i: $dark dark pixel(s) in the sky ($shot)"
done
[ "$snowy" -ge 25 ] && pass "snow in $snowy of 30 screenshots" || fail "snow in only $snowy of 30 screenshots"

wait "$watch_pid"
readings=$(wc -l <"$artifacts/bare-watch.txt")
most=$(awk 'BEGIN {m = 0} {if ($2 > m) m = $2} END {print m}' "$artifacts/bare-watch.txt")
if [ "$readings" -ge 10 ] && [ "$most" -eq 0 ]; then pass "no dark pixel in $readings readings of the sky"
else fail "the sky held up to $most dark pixels over $readings readings (the most: bare-dark.ppm)"; fi
wait "$latency_pid"
echo "  X server round trip while it snows: $(cat "$artifacts/bare-latency.txt")"

if ! kill -0 "$tevra_pid" 2>/dev/null; then fail "tevra stopped"; fi
report_failures "$log"
exit 0

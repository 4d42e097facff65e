#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): with
# the developer switch "debug.figureNow" the real tevra stands a dressed snowman on the ground of
# each monitor a quarter of the way across (found by its scarf's red); after a ground pile has grown
# on the right monitor, xdotool holds Alt and sweeps through it, which rolls a snowball that grows
# as it goes and is saved in state.json; tevra quits on SIGTERM and, started again without the
# switch, stands the saved snowmen at their places again.
#
#   bash figures_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "snowmen end-to-end" "figures-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Nothing else in the scarf's red: no elf, card, garlands, hats, sleigh, fireworks, tree or keepsakes.
quiet="$quiet_toys, \"weather.intensity\": 1.0"
printf '{%s, "debug.figureNow": true}\n' "$quiet" >"$home/config/app.tevra.desktop/settings.json"
state="$home/data/app.tevra.desktop/state.json"

shot() { import -window root "png:$artifacts/figures-$1.png"; echo "$artifacts/figures-$1.png"; }

# Pixels of the scarf's reds (8 % apart) in the 160 x 180 px box standing 20 px above the bottom of
# the screen around root x $2 (the scarf sits about 100 pt up; the ground's snow is left out).
scarf_red() {
  convert "$1" -crop "160x180+$(($2 - 80))+824" +repage -fuzz 8% -fill magenta \
    -opaque 'rgb(209,43,51)' -opaque 'rgb(153,26,36)' -fill black +opaque magenta -fill white -opaque magenta \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0
}
# Waits up to $1 s for a snowman at both quarter points (root x 320 and 1600); the last screenshot
# is left in $last.
last=""
snowmen_stand() {
  local end=$((SECONDS + $1 * ${TEVRA_WAIT_SCALE:-4})) a b
  while [ $SECONDS -lt "$end" ]; do
    last=$(shot "$2")
    a=$(scarf_red "$last" 320)
    b=$(scarf_red "$last" 1600)
    if [ "$a" -ge 150 ] && [ "$b" -ge 150 ]; then reds="$a $b"; return 0; fi
    sleep 0.5
  done
  reds="${a:-0} ${b:-0}"
  return 1
}

log="$artifacts/tevra-figures.log"
: >"$log"
xdotool mousemove 1900 300  # off the piles while they grow
start_tevra_shown "$log"

if snowmen_stand 20 spawned; then pass "a dressed snowman stands a quarter of the way across each monitor ($reds red px)"
else fail "no snowman at x 320 and 1600 (red px: $reds)"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# The right monitor's ground beside its snowman: root rows 1016...1023, x 1800...2540.
band() { convert "$1[740x8+1800+1016]" -colorspace Gray -format '%[fx:int(mean*255)]' info:; }
bare=$(band "$last")
grown=""
for _ in $(seq 1 24); do
  sleep 5
  level=$(band "$(shot before-roll)")
  if [ "$level" -ge $((bare + 60)) ]; then grown=$level; break; fi
done
if [ -z "$grown" ]; then
  fail "no ground pile grew on the right monitor (band $level, bare $bare)"
  exit 1
fi
pass "a ground pile lies along the right monitor (band $bare bare, $grown snowy)"

# Alt held, no button: about 300 pt/s in 5-pt moves at root row 1012 (samples 5 pt above the ground).
roll() {
  local args=(keydown alt) x
  for ((x = $1; x <= $2; x += 5)); do args+=(mousemove "$x" 1012 sleep 0.016); done
  args+=(keyup alt)
  xdotool "${args[@]}"
}
roll 1900 2300
xdotool mousemove 1900 300
shot rolled >/dev/null
# The save follows a second after the last change.
ball() { jq -r '[.figures[]?[] | select((.radii | length) == 1 and .season == "winter") | .radii[0]] | max // 0' "$state" 2>/dev/null; }
radius=0
wait_for 6 bash -c "n=\$(jq -r '[.figures[]?[] | select((.radii | length) == 1)] | length' '$state' 2>/dev/null); [ \"\${n:-0}\" -ge 1 ]" &&
  radius=$(ball)
if awk -v r="$radius" 'BEGIN {exit !(r > 6.5)}'; then pass "Alt and a sweep through the pile rolled a ball that grew to radius $radius"
else fail "no grown snowball saved after the Alt sweep (radius $radius)"; sed 's/^/  tevra: /' "$log" | tail -20; fi
men=$(jq -r '[.figures[]?[] | select((.radii | length) == 3) | .x] | sort | map(tostring) | join(" ")' "$state" 2>/dev/null)
if [ "$men" = "320 320" ]; then pass "both snowmen are saved at x 320 with the ball"
else fail "state.json holds snowmen at '$men', not '320 320'"; cat "$state" 2>/dev/null | head -40; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with snowmen out" "$log" 1

# Again, without the switch: the saved figures come back at their x.
printf '{%s}\n' "$quiet" >"$home/config/app.tevra.desktop/settings.json"
start_tevra_shown "$log"
if snowmen_stand 15 restarted; then pass "after a restart the saved snowmen stand at their places again ($reds red px)"
else fail "the saved snowmen did not come back at x 320 and 1600 (red px: $reds)"; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the restart"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

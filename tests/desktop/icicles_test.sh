#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): with
# "debug.icicles" on (growth 40 times faster) and heavy snow, the real tevra grows icicles under the
# piles on the xterms' tops; shaking an xterm by its title bar with xdotool knocks them off, and
# they have fallen away a second later. Screenshots: icicles-grown.png, icicles-shaken.png.
#
#   bash icicles_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "icicles end-to-end" "icicles-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# The elf stays home: treading the piles it would thin the icicles under them. No hats: a knocked
# hat uncovers a bluish title bar, which would read as ice.
printf '%s\n' '{"weather.intensity": 1.0, "weather.pileDepth": 2.0, "debug.icicles": true, "toys.companion": false, "windows.caps": false}' \
  >"$home/config/app.tevra.desktop/settings.json"

# Icicle pixels in the band under a window's top (4 to 24 px under the top of its frame, below the
# foot of the pile, which reaches a little over the edge): pixels changed since
# the reference shot that are bright and clearly bluer than the white of snow (the ice is 0.86,
# 0.93, 1.0 with a blue-grey outline; openbox's title bars are light, so only a change counts).
#   ice_pixels <reference screenshot> <screenshot> <window>
ice_pixels() {
  local x y w h crop
  read -r x y w h < <(geometry "$(toplevel "$3")")
  crop="$((w - 28))x20+$((x + 14))+$((y + 4))"
  convert \( "$1" -crop "$crop" +repage \) \( "$2" -crop "$crop" +repage \) \
    -fx '(abs(u.r - v.r) + abs(u.g - v.g) + abs(u.b - v.b) > 0.12 && v.b >= 0.75 && v.b - v.r >= 0.05) ? 1 : 0' \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}

log="$artifacts/tevra-icicles.log"
: >"$log"
start_tevra_shown "$log"
xterms=("$(xterm_id 1)" "$(xterm_id 2)" "$(xterm_id 3)")
# xterm 3 is the one shaken later: active from the start, its title bar keeps its colour.
xdotool windowactivate --sync "${xterms[2]}" 2>/dev/null || xdotool windowactivate "${xterms[2]}"
sleep 0.5
start="$artifacts/icicles-start.png"
import -window root "png:$start"

# The piles need some time to reach the icicles' minimum depth; then a few ticks grow them.
grown=0
t0=$SECONDS
while [ $((SECONDS - t0)) -lt $((100 * ${TEVRA_WAIT_SCALE:-4})) ]; do
  sleep 3
  import -window root "png:$artifacts/icicles-grown.png"
  grown=0
  for i in 0 1 2; do
    n=$(ice_pixels "$start" "$artifacts/icicles-grown.png" "${xterms[$i]}")
    [ "$n" -ge 30 ] && grown=$((grown + 1))
  done
  [ "$grown" -ge 3 ] && break
done
echo "  after $((SECONDS - t0)) s of snow:"
for i in 0 1 2; do echo "  xterm $((i + 1)): $(ice_pixels "$start" "$artifacts/icicles-grown.png" "${xterms[$i]}") ice pixels"; done
if [ "$grown" -ge 2 ]; then pass "icicles grew under the piles on $grown xterms"
else fail "no icicles under the xterms' piles"; sed 's/^/  tevra: /' "$log" | tail -20; fi

# Shake xterm 3 (the active one, so its title bar keeps its colour) by its title bar: fast
# reversals with the button held, ending where it started. Its icicles drop on every window list
# while it shakes, and the shake sheds its pile too: the snow falls past the title bar for a
# moment, so the band is read a second after the release, when the falling icicles and snow are
# gone (a tick may regrow a little of them at the sped-up pace, so up to three tries).
target=${xterms[2]}
before=$(ice_pixels "$start" "$artifacts/icicles-grown.png" "$target")
shaken=no
for try in 1 2 3; do
  read -r x y w h < <(geometry "$(toplevel "$target")")
  px=$((x + w / 2)) py=$((y + 8))
  shake_title "$px" "$py"
  sleep 0.1
  import -window root "png:$artifacts/icicles-released.png"
  sleep 0.9
  import -window root "png:$artifacts/icicles-shaken.png"
  right_after=$(ice_pixels "$start" "$artifacts/icicles-shaken.png" "$target")
  echo "  try $try: $before ice pixels before the shake, $right_after a second after it, xterm 3 at $(geometry "$(toplevel "$target")") (was $x $y $w $h)"
  if [ "$right_after" -le $((before * 2 / 5)) ]; then shaken=yes; break; fi
  sleep 3
done
if [ "$shaken" = yes ]; then pass "shaking xterm 3 knocked its icicles off"
else fail "the icicles stayed on the shaken xterm"; fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with icicles shown"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra lets it snow at intensity 1.0 until a ground pile lies along the bottom of the right
# monitor; then the pointer (xdotool) sweeps across the pile and must leave a trough there, while
# the ground beside the sweep keeps its snow. The screenshots before, during and after the sweep
# are kept for a look.
#
#   bash sweep_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "pointer sweep end-to-end" "sweep-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# Only the pointer touches the pile: the elf, the plough and the sleigh's presents stay home.
printf '%s\n' '{"weather.intensity": 1.0, "dock.exact": true, "toys.companion": false, "toys.groundSweeper": false,
  "toys.skyFlyer": false, "toys.keepsakes": false}' >"$home/config/app.tevra.desktop/settings.json"

log="$artifacts/tevra-sweep.log"
: >"$log"
xdotool mousemove 1900 300  # off the piles while they grow
start_tevra "$log"
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no overlays"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi

# The right monitor's ground: root rows 1016...1023 are its lowest 8 pt (global y 0 is row 1024).
# Mean grey level (0...255) of that band in a screenshot between root x $2 and $3.
band() { convert "$1[$(($3 - $2))x8+$2+1016]" -colorspace Gray -format '%[fx:int(mean*255)]' info:; }
shot() { import -window root "png:$artifacts/sweep-$1.png"; echo "$artifacts/sweep-$1.png"; }

bare=$(band "$(shot bare)" 1300 2540)
grown=""
for _ in $(seq 1 24); do
  sleep 5
  before=$(shot before)
  level=$(band "$before" 1300 2540)
  if [ "$level" -ge $((bare + 60)) ]; then grown=$level; break; fi
done
if [ -z "$grown" ]; then
  fail "no ground pile grew on the right monitor (band $level, bare $bare)"
  exit 1
fi
pass "a ground pile lies along the right monitor (band $bare bare, $grown snowy)"

# The sweep acts 7 pt below the hot spot: at root row 1012 it cuts a disc of radius 9 centred
# 5 pt above the ground line. About 400 pt/s, in 6-pt moves.
sweep() {
  local args=() x
  for ((x = $1; x <= $2; x += 6)); do args+=(mousemove "$x" 1012 sleep 0.015); done
  xdotool "${args[@]}"
}
sweep 1500 1900
during=$(shot during)
sweep 1906 2300
xdotool mousemove 1900 300
sleep 0.3  # the last pointer redraw is due within 1/30 s
after=$(shot after)

# Swept: the band falls near the bare ground's level, and by a good part of what the pile showed.
# The snow the pointer throws falls back in part as debris and settles in a thin layer, so the
# trough is not quite bare.
swept() { [ "$2" -le $((bare + 24)) ] && [ "$2" -le $(($1 - 20)) ]; }
swept_before=$(band "$before" 1520 1880); swept_during=$(band "$during" 1520 1880)
if swept "$swept_before" "$swept_during"; then
  pass "the first half is swept while the pointer is on its way (band $swept_before -> $swept_during, bare $bare)"
else fail "no trough behind the pointer while sweeping (band $swept_before -> $swept_during, bare $bare)"; fi
swept_before=$(band "$before" 1520 2280); swept_after=$(band "$after" 1520 2280)
if swept "$swept_before" "$swept_after"; then
  pass "the pointer leaves a trough through the pile (band $swept_before -> $swept_after, bare $bare)"
else fail "no trough where the pointer swept (band $swept_before -> $swept_after, bare $bare)"; fi
for stretch in "1300 1470" "2340 2540"; do
  read -r a b <<<"$stretch"
  kept_before=$(band "$before" "$a" "$b"); kept_after=$(band "$after" "$a" "$b")
  if [ "$kept_after" -ge $((kept_before - 15)) ]; then
    pass "the ground at x $a...$b keeps its snow (band $kept_before -> $kept_after)"
  else fail "the ground at x $a...$b lost its snow (band $kept_before -> $kept_after)"; fi
done

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running after the sweep"
else fail "tevra died while the pointer swept"; sed 's/^/  tevra: /' "$log"; fi
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the sweep"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

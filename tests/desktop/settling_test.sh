#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra lets it snow at intensity 1.0 (toys and decorations home) until piles lie along each
# xterm's top, the dock bar's top and the bottom of both monitors. Each pile is looked for in a thin
# strip just above its edge, against the same strip in a first run of the same snowfall with every
# pile switched off. Prints the CPU seconds per wall second of tevra and of the X server meanwhile.
#
#   bash settling_test.sh <path-to-tevra> <artifacts-dir>
#
# SETTLING_SETTINGS replaces the settings of the run with piles (the test must fail with them off).
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "settling end-to-end" "settling-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
read_bare_frames
mkdir -p "$home/config/app.tevra.desktop"
settings_file="$home/config/app.tevra.desktop/settings.json"
# The exact dock reading gives tint2's real bar; the estimate from its (unknown) tiles is narrower.
piles_off='"weather.settleOnWindows": false, "weather.groundDrift": false, "dock.pile": false,
  "windows.settleOnWidgets": false'
with_piles=${SETTLING_SETTINGS:-$(printf '{%s, "weather.intensity": 1.0, "dock.exact": true}' "$quiet_toys")}
without_piles=$(printf '{%s, %s, "weather.intensity": 1.0, "dock.exact": true}' "$quiet_toys" "$piles_off")
xserver_pid=$(xserver_sibling)

# The edges snow settles on, "label x y width" in root pixels (y: the edge's top row): each xterm's
# frame (title bar included), the dock bar, and the bottom of each monitor beside the dock.
edges=()
for i in 1 2 3; do
  read -r x y w _ < <(geometry "$(toplevel "$(xterm_id "$i")")")
  edges+=("xterm-$i $((x + 12)) $y $((w - 24))")
done
dock=$(xdotool search --onlyvisible --class '^tint2$' | head -n1)
read -r dx dy dw _ < <(geometry "$dock")
bottom=$(primary_bottom)
edges+=("dock $((dx + 12)) $dy $((dw - 24))")
edges+=("left-bottom 8 $bottom $((dx - 16))")
edges+=("right-bottom 1288 $bottom 1264")
printf '%s\n' "${edges[@]}" >"$artifacts/settling-edges.txt"

# The strips in a run without piles: falling snow and whatever else is drawn there.
printf '%s\n' "$without_piles" >"$settings_file"
log="$artifacts/tevra-settling.log"
: >"$log"
import -window root "png:$artifacts/settling-before.png"
start_tevra_shown "$log"
declare -A base
base_ready() {
  import -window root "png:$artifacts/settling-without.png" || return 1
  local e label x y w
  for e in "${edges[@]}"; do
    read -r label x y w <<<"$e"
    base[$label]=$(pile_cover "$artifacts/settling-without.png" "$x" "$y" "$w")
  done
}
# Snow is falling on both monitors before the strips are read.
snowing() {
  import -window root "png:$artifacts/settling-snowing.png" &&
    [ "$(bare_changed_pixels left "$artifacts/settling-before.png" "$artifacts/settling-snowing.png")" -gt 300 ] &&
    [ "$(bare_changed_pixels right "$artifacts/settling-before.png" "$artifacts/settling-snowing.png")" -gt 300 ]
}
wait_for 20 snowing || fail "no snow falls on both monitors without piles"
base_ready
kill -TERM "$tevra_pid"
stops_with_zero "after the snowfall without piles"

printf '%s\n' "$with_piles" >"$settings_file"
start_tevra_shown "$log"
c0=$(cpu_ticks "$tevra_pid"); x0=$(cpu_ticks "${xserver_pid:-$$}"); t0=$SECONDS

# Each edge carries a pile once at least 40 % more of its columns are under snow than without piles.
declare -A now
all_piled() {
  import -window root "png:$artifacts/settling-end.png" || return 1
  local e label x y w ok=0
  for e in "${edges[@]}"; do
    read -r label x y w <<<"$e"
    now[$label]=$(pile_cover "$artifacts/settling-end.png" "$x" "$y" "$w")
    [ "${now[$label]}" -ge $((base[$label] + 40)) ] || ok=1
  done
  return $ok
}
wait_for 45 all_piled
for e in "${edges[@]}"; do
  read -r label _ <<<"$e"
  if [ "${now[$label]:-0}" -ge $((base[$label] + 40)) ]; then
    pass "snow piles on the $label edge (${now[$label]} % of its columns, ${base[$label]} % without piles)"
  else
    fail "no pile on the $label edge (${now[$label]:-0} % of its columns, ${base[$label]} % without piles)"
  fi
done
c1=$(cpu_ticks "$tevra_pid"); x1=$(cpu_ticks "${xserver_pid:-$$}"); t1=$SECONDS
awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v hz="$(getconf CLK_TCK)" -v t="$((t1 > t0 ? t1 - t0 : 1))" \
  'BEGIN { printf "cpu over %d s: tevra %.3f  Xvfb %.3f  CPU s per wall s\n", t, c / hz / t, x / hz / t }'

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running while its piles grow"
else fail "tevra died while the piles grew"; sed 's/^/  tevra: /' "$log"; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the piles grew"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra lets it snow at intensity 1.0 for a minute while its flakes land on the piles of the
# xterms' tops, the dock and the bottom of both monitors. It must keep running and keep snowing;
# the screenshots before and after are kept for a look at the piles. Prints the CPU seconds per
# wall second of tevra and of the X server meanwhile.
#
#   bash settling_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 180 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "settling end-to-end" "settling-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
# SETTLING_SETTINGS replaces the settings for a measurement (for example with the piles switched off).
# The exact dock reading gives tint2's real bar; the estimate from its (unknown) tiles is narrower.
settings=${SETTLING_SETTINGS:-'{"weather.intensity": 1.0, "dock.exact": true}'}
printf '%s\n' "$settings" >"$home/config/app.tevra.desktop/settings.json"

xserver_pid=""
for stat in /proc/[0-9]*/stat; do
  { read -r pid comm _ parent _ <"$stat"; } 2>/dev/null || continue
  if [ "$parent" = "$PPID" ] && [ "$comm" = "(Xvfb)" ]; then xserver_pid=$pid; break; fi
done
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)

log="$artifacts/tevra-settling.log"
: >"$log"
start_tevra "$log"
expect_overlays "$log"
sleep 2
import -window root "png:$artifacts/settling-start.png"

seconds=${SETTLING_SECONDS:-60}
t0=$(date +%s.%N); c0=$(cpu_ticks "$tevra_pid"); x0=$(cpu_ticks "${xserver_pid:-$$}")
sleep "$seconds"
t1=$(date +%s.%N); c1=$(cpu_ticks "$tevra_pid"); x1=$(cpu_ticks "${xserver_pid:-$$}")
import -window root "png:$artifacts/settling-end.png"
awk -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
  'BEGIN { t = t1 - t0; printf "cpu over %.0f s: tevra %.3f  Xvfb %.3f  CPU s per wall s\n", t, c / hz / t, x / hz / t }'

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running with piles growing for $seconds s"
else fail "tevra died while the piles grew"; sed 's/^/  tevra: /' "$log"; fi

# Snow still falls on both monitors: the two shots differ away from the dock row.
for x in 0 1280; do
  n=$(compare -metric AE -fuzz 8% "$artifacts/settling-start.png[1280x960+$x+0]" \
      "$artifacts/settling-end.png[1280x960+$x+0]" null: 2>&1 | awk '{print int($1)}')
  if [ "$n" -gt 300 ]; then pass "snow falls on the monitor at x $x ($n pixels)"
  else fail "no snow on the monitor at x $x ($n pixels changed)"; fi
done

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the piles grew"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

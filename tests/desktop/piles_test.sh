#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra lets it snow at intensity 1.0 until a pile lies along the bottom of the right monitor.
# Its piles are repainted a few columns at a time as snow lands and melts, so the pile must then
# cover most of that bottom edge as one outline: a column of snow standing on the screen's bottom
# row almost everywhere, and no step between neighbouring columns that a seam between repainted
# and stale columns would leave.
#
#   bash piles_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "piles end-to-end" "piles-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
mkdir -p "$home/config/app.tevra.desktop"
printf '%s\n' '{"weather.intensity": 1.0}' >"$home/config/app.tevra.desktop/settings.json"

log="$artifacts/tevra-piles.log"
: >"$log"
start_tevra_shown "$log"

shot="$artifacts/piles-end.png"
heights="$artifacts/piles-heights.txt"
# The height in pixels of the snow standing on the bottom row, per column of the right monitor:
# bright pixels (the pile's body and its bluish foot) counted upwards from the bottom; the covered
# columns (2 px or more) and the steps of over 5 px between neighbours.
measure() {
  import -window root "png:$shot" || return 1
  convert "$shot" -crop 1280x40+1280+984 +repage -colorspace gray -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 { v[$1, $2] = $4 }
      END { for (x = 0; x < 1280; ++x) { h = 0; for (y = 39; y >= 0 && v[x, y] >= 180; --y) ++h; print h } }' >"$heights"
  columns=$(wc -l <"$heights")
  covered=$(awk '$1 >= 2' "$heights" | wc -l)
  steps=$(awk 'NR > 1 { d = $1 - last; if (d > 5 || d < -5) ++n } { last = $1 } END { print n + 0 }' "$heights")
}
# The pile grows until it covers half the bottom; its outline is judged from then on.
piled() { measure && [ "$columns" -eq 1280 ] && [ "$covered" -ge 640 ]; }
wait_for "${PILES_SECONDS:-40}" piled
# A seam between repainted and stale columns stays; a young pile's ragged edge joins as it grows.
smooth() { measure && [ "$covered" -ge 640 ] && [ "$steps" -le 12 ]; }
[ "$covered" -ge 640 ] && wait_for 5 smooth
if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running while its piles grow"
else fail "tevra died while the piles grew"; sed 's/^/  tevra: /' "$log"; fi

echo "pile along the bottom of the right monitor: $covered of $columns columns, $steps steps over 5 px"
if [ "$columns" -eq 1280 ] && [ "$covered" -ge 640 ]; then pass "a pile covers the bottom of the right monitor"
else fail "no pile along the bottom of the right monitor ($covered of $columns columns)"; fi
if [ "$covered" -ge 640 ] && [ "$steps" -le 12 ]; then pass "the pile's outline has no seams"
else fail "the pile's outline breaks in $steps places"; fi

kill -TERM "$tevra_pid"
stops_with_zero "after the piles grew"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

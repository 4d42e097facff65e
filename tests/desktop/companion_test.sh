#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra's elf appears on the xterm under the pointer (the only window on the right monitor),
# rides it when xdotool moves it, falls to the bottom of the screen when it closes, and is cut where
# a raised xterm covers it. The elf is found in the screenshots by the colours of its drawn hat and
# tunic.
#
#   bash companion_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "companion end-to-end" "companion-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
elf_only_settings

shot() { import -window root "png:$artifacts/companion-$1.png"; echo "$artifacts/companion-$1.png"; }

xterm2=$(xterm_id 2)
xterm1=$(xterm_id 1)
# The pointer over xterm 2, alone on the right monitor: the elf comes down on its top.
xdotool mousemove 1700 400

log="$artifacts/tevra-companion.log"
: >"$log"
start_tevra "$log"
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no overlays"
  sed 's/^/  tevra: /' "$log"
  exit 1
fi

# Top edge and side edges (root pixels) of a window's frame.
frame_of() { geometry "$(toplevel "$1")"; }

# Waits up to $1 s for the elf to stand on the window $2's top: feet within 12 px above it (the snow
# lifts them a little), between its sides. Leaves the last screenshot in $last and box in $box.
last="" box=""
on_top_of() {
  local limit=$1 win=$2 name=$3 end=$((SECONDS + $1 * ${TEVRA_WAIT_SCALE:-4})) fx fy fw fh x0 y0 x1 y1 n
  while [ $SECONDS -lt "$end" ]; do
    last=$(shot "$name")
    box=$(elf_box "$last")
    if [ "$box" != none ]; then
      read -r x0 y0 x1 y1 n <<<"$box"
      read -r fx fy fw fh < <(frame_of "$win")
      # The green legs reach down to about 6 px above the feet.
      if [ $((y1 + 6)) -ge $((fy - 14)) ] && [ $((y1 + 6)) -le $((fy + 4)) ] &&
         [ "$x0" -ge $((fx - 30)) ] && [ "$x1" -le $((fx + fw + 30)) ]; then
        return 0
      fi
    fi
    sleep 0.5
  done
  return 1
}

if on_top_of 20 "$xterm2" appears; then pass "the elf appears on the xterm under the pointer ($box)"
else fail "no elf on xterm 2 (last box: $box)"; sed 's/^/  tevra: /' "$log" | tail -20; fi
sleep 1
shot posed >/dev/null

# Rides: the xterm moves down and left; the elf's hat and tunic move with it.
rides=0
for attempt in 1 2 3 4; do
  on_top_of 8 "$xterm2" before-ride || continue
  read -r bx0 by0 bx1 by1 _ <<<"$box"
  read -r fx fy _ _ < <(frame_of "$xterm2")
  xdotool windowmove "$xterm2" $((fx - 120 + 60 * attempt)) $((fy + 90))
  sleep 0.7
  after=$(shot "ride-$attempt")
  abox=$(elf_box "$after")
  [ "$abox" = none ] && continue
  read -r ax0 ay0 ax1 ay1 _ <<<"$abox"
  read -r nx ny _ _ < <(frame_of "$xterm2")
  dy=$((ay1 - by1)); want=$((ny - fy))
  if [ "${dy#-}" -ge 0 ] && [ $((dy - want)) -le 6 ] && [ $((want - dy)) -le 6 ]; then
    rides=1; pass "the elf rides its xterm: moved $dy px down with it ($want)"; break
  fi
  echo "  attempt $attempt: the elf moved $dy px, the window $want px (it may have walked off)"
done
[ "$rides" = 1 ] || fail "the elf did not ride the moved xterm"

# Falls, while it still stands on xterm 2 right after the ride (a window raised beside it later
# could lure it away): xterm 2 closes; the elf lands on the bottom of the right monitor.
on_top_of 8 "$xterm2" before-close || echo "  (the elf is not on xterm 2 before it closes)"
xdotool windowclose "$xterm2" 2>/dev/null || xdotool windowkill "$xterm2"
fell=0
for _ in $(seq 1 16); do
  sleep 0.5
  after=$(shot fallen)
  abox=$(elf_box "$after")
  [ "$abox" = none ] && continue
  read -r ax0 ay0 ax1 ay1 _ <<<"$abox"
  if [ "$ax0" -ge 1280 ] && [ $((ay1 + 6)) -ge 1010 ]; then fell=1; break; fi
done
if [ "$fell" = 1 ]; then pass "the elf fell to the bottom of the monitor when its xterm closed ($abox)"
else fail "the elf did not reach the bottom after its xterm closed (last box: ${abox:-none})"; fi

# Cut by a raised window, wherever the elf stands now: xterm 1 comes over a third of it. The elf is
# cut when nothing of it shows over xterm 1 and a part of it touches xterm 1's left or right edge
# from outside. A window brought right beside the elf is a ledge it may take: xterm 1 comes with its
# bottom just below the feet, so its top stands far above them; and an elf that took it anyway is
# dropped (the window unmapped and mapped again) before the next attempt, else it rides xterm 1
# wherever it goes and is never cut.
cut=0
read -r _ _ _ h1 < <(frame_of "$xterm1")
# Seen, and not standing on xterm 1's top.
elf_off_xterm1() {
  local x0 y0 x1 y1 fx fy fw
  box=$(elf_box "$(shot before-cut)")
  [ "$box" != none ] || return 1
  read -r x0 y0 x1 y1 _ <<<"$box"
  read -r fx fy fw _ < <(frame_of "$xterm1")
  ! { [ $((y1 + 6)) -ge $((fy - 14)) ] && [ $((y1 + 6)) -le $((fy + 4)) ] &&
      [ "$x1" -ge "$fx" ] && [ "$x0" -le $((fx + fw)) ]; }
}
for attempt in 1 2 3 4 5 6 7 8; do
  if ! wait_for 8 elf_off_xterm1; then
    echo "  attempt $attempt: no elf off xterm 1 (${box:-none}); xterm 1 drops it"
    xdotool windowunmap --sync "$xterm1"; xdotool windowmap --sync "$xterm1"
    continue
  fi
  read -r bx0 by0 bx1 by1 _ <<<"$box"
  edge=$((bx0 + (bx1 - bx0) * 2 / 3))
  xdotool windowmove "$xterm1" "$edge" $((by1 + 40 - h1))
  xdotool windowraise "$(toplevel "$xterm1")"
  # The move has taken effect when the frame stands there.
  wait_for 3 bash -c "[ \"\$(xwininfo -id $(toplevel "$xterm1") | awk '/Absolute upper-left X/ {print \$4}')\" -ge $((edge - 8)) ]" || true
  # The elf may walk on meanwhile: into the window it is cut at its edge, away from it it is not.
  for look in 1 2 3; do
    after=$(shot "cut-$attempt")
    read -r cx cy cw ch < <(frame_of "$xterm1")
    inside=$(convert "$after" -crop "${cw}x${ch}+${cx}+${cy}" +repage miff:- | elf_box -)
    left=$(convert "$after" -crop "40x${ch}+$((cx - 40))+${cy}" +repage miff:- | elf_box -)
    right=$(convert "$after" -crop "40x${ch}+$((cx + cw))+${cy}" +repage miff:- | elf_box -)
    if [ "$inside" = none ]; then
      if [ "$left" != none ] && [ "$(echo "$left" | cut -d' ' -f3)" -ge 38 ]; then cut=1; fi
      if [ "$right" != none ] && [ "$(echo "$right" | cut -d' ' -f1)" -le 2 ]; then cut=1; fi
    fi
    [ "$cut" = 1 ] && break
  done
  if [ "$cut" = 1 ]; then
    pass "the raised xterm cuts the elf at its edge (left of it: $left; right of it: $right; over it: none)"
    break
  fi
  echo "  attempt $attempt: over xterm 1 '$inside', left of it '$left', right of it '$right'"
  xdotool windowmove "$xterm1" 120 140
  if on_top_of 1 "$xterm1" rode; then
    xdotool windowunmap --sync "$xterm1"; xdotool windowmap --sync "$xterm1"
  fi
done
[ "$cut" = 1 ] || fail "the elf was not cut by the raised xterm"
xdotool windowmove "$xterm1" 120 140

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log" | tail -20; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM with the elf out"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

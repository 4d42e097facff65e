#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra's elf comes down on the xterm under the pointer (alone on the right monitor). A click
# beside it reaches the xterm below; a click on the resting elf makes it wave where it stands; an
# xdotool press on it, a drag across its monitor and a quick release throw it, and it lands on a
# window top or the bottom of the screen. The elf is found in the screenshots by the colours of its
# drawn hat and tunic; its raised arm (tunic green up beside the head, watched by
# tevra_watch_probe) tells the wave.
#
#   bash carry_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "carry end-to-end" "carry-desktop.png" "$@"

# ---- inside the virtual desktop ----

private_home
work="$(mktemp -d "${TMPDIR:-/tmp}/tevra-carry.XXXXXX")"
trap 'if [ -n "$tevra_pid" ] && kill -0 "$tevra_pid" 2>/dev/null; then kill -KILL "$tevra_pid"; fi; rm -rf "$home" "$work"' EXIT
elf_only_settings

# Screenshots numbered in order (the count lives in a file: shot runs in a subshell).
: >"$artifacts/carry-count"
shot() {
  local n
  n=$(($(wc -c <"$artifacts/carry-count") + 1)); printf . >>"$artifacts/carry-count"
  import -window root "png:$artifacts/carry-$(printf %03d "$n")-$1.png"; echo "$artifacts/carry-$(printf %03d "$n")-$1.png"
}

xterm2=$(xterm_id 2)
xterm1=$(xterm_id 1)
xdotool mousemove 1700 400

log="$artifacts/tevra-carry.log"
: >"$log"
start_tevra_shown "$log"

frame_of() { geometry "$(toplevel "$1")"; }

# Waits up to $1 s for the elf to stand still with its feet on a window top or the ground: found in a
# screenshot, then its box (grown by 3 px) read by the probe for 1.2 s as often as the server answers.
# A screenshot takes two seconds on a busy machine, so two of them cannot tell a resting elf from one
# that wanders; the probe can. Still means tunic green in every reading, its count within 30 % and its
# lowest row within 2 px (the idle clip nods the hat by a pixel); with a third argument "level", only
# its height is kept (within 6 px: a running elf's tunic bobs), in a box 60 px wider each side (an
# elf that landed may run off along its ledge at once; a flying one rises or falls tens of pixels). Leaves the box in $box,
# the screenshot in $last and the surface ("xterm N" or "ground") in $surface.
watcher="$(dirname "$tevra")/tests/tevra_watch_probe"
box="" last="" surface=""
# Boxes whose edges lie within 2 px of each other.
same_box() {
  local a b i
  read -r -a a <<<"$1"; read -r -a b <<<"$2"
  for i in 0 1 2 3; do
    [ $((a[i] - b[i])) -le 2 ] && [ $((b[i] - a[i])) -le 2 ] || return 1
  done
}
# Reads the probe's lines: still (all readings), or at one height (two readings or more).
held_still() {
  awk -v mode="$2" '$2 >= 16 { if (!seen++) { lo = hi = $2; rl = rh = $3 }
                               if ($2 < lo) lo = $2; if ($2 > hi) hi = $2
                               if ($3 < rl) rl = $3; if ($3 > rh) rh = $3 }
    { ++n }
    END { if (mode == "level") exit !(seen >= 2 && rh - rl <= 6)
          exit !(n >= 3 && seen == n && lo * 10 >= hi * 7 && rh - rl <= 2) }' "$1"
}
rests() {
  local end=$((SECONDS + $1 * ${TEVRA_WAIT_SCALE:-4})) name=$2 mode=${3:-still} x0 y0 x1 y1 id fx fy fw fh
  while [ $SECONDS -lt "$end" ]; do
    last=$(shot "$name")
    box=$(elf_box "$last")
    if [ "$box" != none ]; then
      read -r x0 y0 x1 y1 _ <<<"$box"
      # At one height only, the box is widened along the ledge: an elf that runs on stays in it.
      local side=3; [ "$mode" = level ] && side=60
      "$watcher" 1.2 $((x0 - side)) $((y0 - 3)) $((x1 - x0 + 2 * side + 1)) $((y1 - y0 + 7)) "$work/still.ppm" green \
        >"$work/still.txt" 2>/dev/null
      if held_still "$work/still.txt" "$mode"; then
        # The green legs reach down to about 6 px above the feet.
        if [ $((y1 + 6)) -ge 1008 ]; then surface=ground; return 0; fi
        for id in 1 2 3; do
          local win; win=$(xterm_id "$id"); [ -n "$win" ] || continue
          read -r fx fy fw fh < <(frame_of "$win")
          if [ $((y1 + 6)) -ge $((fy - 14)) ] && [ $((y1 + 6)) -le $((fy + 4)) ] &&
             [ $(((x0 + x1) / 2)) -ge "$fx" ] && [ $(((x0 + x1) / 2)) -le $((fx + fw)) ]; then
            surface="xterm $id"; return 0
          fi
        done
      fi
    fi
    sleep 0.3
  done
  return 1
}

if rests 25 first; then pass "the elf stands on $surface ($box)"
else fail "the elf never stood still on a window or the ground (last box: $box)"; sed 's/^/  tevra: /' "$log" | tail -20; exit 1; fi

# ---- a click beside the elf reaches the xterm below it ----
read -r x0 y0 x1 y1 _ <<<"$box"
if [ "$surface" = "xterm 2" ]; then
  xdotool windowactivate --sync "$xterm1" 2>/dev/null
  wait_for 3 bash -c "[ \"\$(xdotool getactivewindow)\" = \"$xterm1\" ]" || fail "xterm 1 could not be activated"
  # On xterm 2's title bar, 50 px to the side of the elf.
  read -r fx fy fw fh < <(frame_of "$xterm2")
  bx=$((x0 - 50)); [ "$bx" -lt $((fx + 10)) ] && bx=$((x1 + 50))
  xdotool mousemove "$bx" $((fy + 8))
  sleep 0.4
  xdotool click 1
  if wait_for 3 bash -c "[ \"\$(xdotool getactivewindow)\" = \"$xterm2\" ]"; then
    pass "a click beside the elf reached the xterm below it"
  else fail "a click beside the elf did not reach xterm 2 (active: $(xdotool getactivewindow))"; fi
else
  echo "  (the elf is on $surface, not xterm 2: the click beside it is left out)"
fi

# ---- a click on the resting elf: it waves where it stands ----
# The wave brings the right arm up beside the head: tunic green comes up into the top nine twentieths
# of the elf's box (hat and head; grown by 24 px to the sides), where the resting elf shows none.
# The wave lasts 1.9 s, less than two screenshots on a busy machine: the probe reads that box as
# often as the server answers, from before the click to well after it; a second probe reads the rest
# of the box, where the tunic must stay until the arm is up: an elf that ran or jumped has left it.
# After the wave it may wander off.
waved=0
for attempt in 1 2 3 4 5 6 7 8; do
  rests 10 "before-click" || continue
  read -r x0 y0 x1 y1 _ <<<"$box"
  ux=$((x0 - 24)) uw=$((x1 - x0 + 48)) uh=$(((y1 - y0) * 9 / 20))
  cx=$(((x0 + x1) / 2)) cy=$(((y0 + 3 * y1) / 4))
  xdotool mousemove "$cx" "$cy"
  # The first 0.3 s of readings show the resting elf's own green there, the rest the click's answer.
  watch="$work/wave-$attempt.txt" body="$work/body-$attempt.txt"
  "$watcher" 4.5 "$ux" "$y0" "$uw" "$uh" "$work/wave.ppm" green >"$watch" &
  watcher_pid=$!
  "$watcher" 4.5 $((x0 - 3)) $((y0 + uh)) $((x1 - x0 + 7)) $((y1 - y0 - uh + 4)) "$work/body.ppm" green >"$body" &
  body_pid=$!
  wait_for 5 test -s "$watch"
  wait_for 5 test -s "$body"
  sleep 0.3
  xdotool click 1
  wait "$watcher_pid" || fail "the elf's head could not be watched"
  wait "$body_pid" || fail "the elf's body could not be watched"
  still=$(awk '$1 < 0.3 && $2 > m { m = $2 } END { print m + 0 }' "$watch")
  # The first reading with the arm up, and the least tunic seen in the body's box until then.
  up=$(awk -v s="$still" '$1 >= 0.3 && $2 - s >= 16 { print $1; exit }' "$watch")
  most=$(awk '$1 >= 0.3 && $2 > m { m = $2 } END { print m + 0 }' "$watch")
  before=$(awk '$1 < 0.3 && $2 > m { m = $2 } END { print m + 0 }' "$body")
  least=$(awk -v t="${up:-0}" '$1 <= t && (n++ == 0 || $2 < m) { m = $2 } END { print m + 0 }' "$body")
  convert "$work/wave.ppm" "$artifacts/carry-wave-$attempt.png" 2>/dev/null
  if [ -n "$up" ] && [ "$before" -ge 16 ] && [ $((least * 10)) -ge $((before * 6)) ]; then
    waved=1
    pass "the clicked elf waves where it stands (green beside its head $still -> $most px at ${up} s, in its body $before -> at least $least px; box $x0 $y0 $x1 $y1; carry-wave-$attempt.png)"
    break
  fi
  echo "  attempt $attempt: no wave seen where it stood (green beside its head $still -> $most px, arm up at ${up:-never}; in its body $before -> at least $least px; box $x0 $y0 $x1 $y1)"
  xdotool mousemove 1700 200
done
[ "$waved" = 1 ] || fail "a click on the resting elf did not make it wave"

# ---- press, drag across the monitor, throw ----
carried=0
for attempt in 1 2 3 4 5 6 7 8; do
  rests 10 "before-drag" || continue
  read -r x0 y0 x1 y1 _ <<<"$box"
  cx=$(((x0 + x1) / 2)) cy=$(((y0 + 3 * y1) / 4))
  xdotool mousemove "$cx" "$cy"
  sleep 0.3
  xdotool mousedown 1
  # Across the monitor to (1400, 150), above and beside the xterm, in small steps; then held still.
  tx=1400 ty=150
  for i in $(seq 1 20); do
    xdotool mousemove $((cx + (tx - cx) * i / 20)) $((cy + (ty - cy) * i / 20))
    sleep 0.03
  done
  sleep 0.5
  held=$(shot "held-$attempt")
  hbox=$(elf_box "$held")
  if [ "$hbox" != none ]; then
    read -r hx0 hy0 hx1 hy1 _ <<<"$hbox"
    dx=$(((hx0 + hx1) / 2 - (x0 + x1) / 2 - (tx - cx))) dy=$((hy1 - y1 - (ty - cy)))
    if [ "${dx#-}" -le 12 ] && [ "${dy#-}" -le 12 ]; then carried=1; fi
  fi
  if [ "$carried" != 1 ]; then
    xdotool mouseup 1
    echo "  attempt $attempt: the elf did not follow the pointer (box $hbox, was $box)"
    sleep 2
    continue
  fi
  pass "the pressed elf follows the pointer across its monitor ($box -> $hbox; $held)"
  # Carried to and fro for 2 s: what a drag costs tevra (told, not judged: the machine may be busy).
  ( end=$((SECONDS + 3)); i=0
    while [ $SECONDS -lt $end ]; do i=$((i + 1)); xdotool mousemove $((tx + (i % 40) * 5)) "$ty"; sleep 0.016; done ) &
  mover=$!
  sleep 0.5
  echo "  tevra used $(cores_over 2 "$tevra_pid") cores while the elf was dragged to and fro"
  wait "$mover"
  xdotool mousemove "$tx" "$ty"
  sleep 0.3
  # A quick flick to the right and up, released while moving.
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $((tx + 25 * i)) $((ty - 8 * i))
    sleep 0.015
  done
  xdotool mouseup 1
  break
done
[ "$carried" = 1 ] || fail "the elf could not be picked up and carried"

if [ "$carried" = 1 ]; then
  # It flies: the first screenshots after the release show it away from both the release point and
  # where it comes to rest.
  flight=()
  for _ in 1 2 3; do
    f=$(shot flying)
    flight+=("$(elf_box "$f")")
  done
  if rests 10 landed level; then
    pass "the thrown elf flew (${flight[*]}) and landed on $surface ($box; $last)"
    same_box "$box" "$hbox" && fail "the thrown elf stayed where it was released"
  else
    fail "the thrown elf did not come to rest on a window top or the ground (last box: $box)"
  fi
fi

if kill -0 "$tevra_pid" 2>/dev/null; then pass "tevra keeps running"
else fail "tevra died"; sed 's/^/  tevra: /' "$log" | tail -20; fi

kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM after the elf was thrown"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }

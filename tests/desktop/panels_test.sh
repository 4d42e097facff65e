#!/usr/bin/env bash
# End to end on a private virtual desktop: real panels of both levels, shown by tevra_panel_probe.
# The backdrop must sit below the xterms whichever monitor has the focus, be left alone by the
# window manager (no frame, not in the taskbar, pager or window cycle), never be focused, and keep
# all that when shown again after being hidden; the Dock strip must sit above
# the xterms and receive presses while it takes the mouse, and let them through to the xterm below
# once switched to click-through (and back).
#
#   bash panels_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a ceiling for a stuck run.
set -uo pipefail

tevra="$1"
artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
probe="$(dirname "$tevra")/tests/tevra_panel_probe"

source "$here/lib.sh"

if [ "${3:-}" != "--inside" ]; then
  if [ ! -x "$probe" ]; then echo "FAIL: no panel probe at '$probe'"; exit 1; fi
  run_inside_desktop "panels end-to-end" "$artifacts/panels-desktop.png" "$tevra" "$artifacts" 150
  exit $?
fi

# ---- inside the virtual desktop ----

probe_workdir panels

events() { cat "$work/out"; }

mkfifo "$work/in"
"$probe" <"$work/in" >"$work/out" 2>"$artifacts/panel-probe.log" &
probe_pid=$!
exec 3>"$work/in"

# Sends a command and waits for its answer.
send() {
  echo "$1" >&3
  wait_for 5 grep -qx "done $1" "$work/out" || fail "the probe did not answer '$1'"
  sleep 0.5
}

if ! wait_for 15 grep -q '^ready ' "$work/out"; then
  fail "the panel probe did not start"; cat "$artifacts/panel-probe.log"; exit 1
fi
backdrop=$(sed -n 's/^ready backdrop=\([0-9]*\).*/\1/p' "$work/out")
strip=$(sed -n 's/^ready .*strip=\([0-9]*\).*/\1/p' "$work/out")
sleep 1

# The backdrop: below every xterm, and left alone by the window manager.
backdrop_below_xterms() {
  local idx i t
  idx=$(stack_index "$(toplevel "$backdrop")")
  for i in 1 2 3; do
    t=$(stack_index "$(toplevel "$(xterm_id $i)")")
    if [ "$idx" -le "$t" ]; then [ "${1:-}" = -v ] && echo "backdrop $idx, xterm $i $t"; return 1; fi
  done
}
check_backdrop() {
  local when=$1
  if ! xwininfo -id "$backdrop" | grep -q 'Map State: IsViewable'; then fail "backdrop not shown $when"; return; fi
  # Placed right after it is mapped and again after each restacking of the windows.
  if ! wait_for 5 backdrop_below_xterms; then
    fail "backdrop above an xterm $when ($(backdrop_below_xterms -v))"; return
  fi
  pass "backdrop below every xterm $when"
  # Managed, an undecorated monitor-sized window is taken for a full-screen one and lifted.
  xwininfo -id "$backdrop" | grep -q 'Override Redirect State: yes' && pass "backdrop left alone by the window manager $when" ||
    fail "the backdrop is managed by the window manager $when"
}
check_backdrop "at start"
if [ "$(geometry "$backdrop")" = "0 0 1280 1024" ]; then pass "backdrop covers the primary monitor"
else fail "backdrop geometry $(geometry "$backdrop")"; fi

# The strip: above every xterm, at the bottom of the right monitor.
if [ "$(geometry "$strip")" = "1280 704 1280 320" ]; then pass "Dock strip at the bottom of the right monitor"
else fail "Dock strip geometry $(geometry "$strip")"; fi
s_idx=$(stack_index "$strip")
for i in 1 2 3; do
  t=$(stack_index "$(toplevel "$(xterm_id $i)")")
  [ "$s_idx" -lt "$t" ] || fail "Dock strip below xterm $i"
done

# Put xterm 2 partly under the strip, then click inside both.
x2=$(xterm_id 2)
xdotool windowmove "$x2" 1400 600
sleep 1
click_target() {
  xdotool windowactivate --sync "$(xterm_id 3)" >/dev/null 2>&1
  # --sync would wait forever for a pointer that is already there.
  xdotool mousemove 1500 900 sleep 0.2 click 1
  sleep 0.7
}

click_target
if grep -qx 'press strip 220 124' "$work/out" && grep -qx 'release strip 220 124' "$work/out"; then
  pass "the strip took the press at its local point (220, 124)"
else
  fail "no press on the strip while it takes the mouse: $(events | tr '\n' '|')"
fi
[ "$(xdotool getactivewindow)" != "$x2" ] || fail "the press went through a strip that takes the mouse"

send "ignore strip"
presses=$(grep -c '^press' "$work/out")
click_target
if [ "$(xdotool getactivewindow)" = "$x2" ] && [ "$(grep -c '^press' "$work/out")" -eq "$presses" ]; then
  pass "after switching to click-through the press reached xterm 2"
else
  fail "click-through switch: active $(xdotool getactivewindow), presses $(grep -c '^press' "$work/out")"
fi
check_strip_on_top() {
  local t
  t=$(stack_index "$(toplevel "$x2")")
  [ "$(stack_index "$strip")" -lt "$t" ] && pass "strip still above the raised xterm 2" ||
    fail "the raised xterm 2 covers the strip"
}
check_strip_on_top

send "take strip"
click_target
case "$(xdotool getactivewindow)" in
  "$strip"|"$backdrop") fail "a panel took the focus" ;;
  *) pass "a press on the strip leaves the focus where it was" ;;
esac
if [ "$(grep -c '^press' "$work/out")" -eq $((presses + 1)) ]; then pass "taking the mouse again works"
else fail "the strip did not take the mouse again"; fi

# Hidden and shown again: the window manager drops the states of a withdrawn window.
send "out backdrop"
xwininfo -id "$backdrop" | grep -q 'IsUnMapped' && pass "backdrop hidden" || fail "backdrop still shown after order out"
send "front backdrop"
check_backdrop "after being shown again"

import -window root "png:$artifacts/panels.png"
read -r r g b <<<"$(pixel "$artifacts/panels.png" 20 20)"
[ "$r" -gt 150 ] && [ "$g" -lt 110 ] && pass "backdrop drawn ($r $g $b)" || fail "backdrop not drawn at (20, 20): $r $g $b"
read -r r g b <<<"$(pixel "$artifacts/panels.png" 1290 1010)"
[ "$g" -gt "$r" ] && [ "$g" -gt "$b" ] && pass "strip drawn ($r $g $b)" || fail "strip not drawn at (1290, 1010): $r $g $b"

echo quit >&3
wait_for 10 bash -c "! kill -0 $probe_pid 2>/dev/null" || fail "the probe did not quit"
probe_pid=""

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; events: $(events | tr '\n' '|')"
  exit 1
fi
exit 0

#!/usr/bin/env bash
# End to end on a private virtual desktop: the overlays must never hide the desktop, with a
# compositing manager or without one, and must follow one that goes away and comes back while
# tevra runs. Without it the server shows windows opaque, so an overlay is cut to what it draws.
# Checked on screenshots: the middle of xterm 3 shows the xterm, the debug frame at each monitor's
# edge still shows.
#
#   bash compositor_test.sh <path-to-tevra> <artifacts-dir>
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
enter_desktop "compositor end-to-end" "compositor-desktop.png" "$@"

# ---- inside the virtual desktop ----

home="$(mktemp -d "${TMPDIR:-/tmp}/tevra-e2e.XXXXXX")"
tevra_pid=""
own_picom=""
finish() {
  if [ -n "$tevra_pid" ] && kill -0 "$tevra_pid" 2>/dev/null; then kill -KILL "$tevra_pid"; fi
  if [ -n "$own_picom" ] && kill -0 "$own_picom" 2>/dev/null; then kill -TERM "$own_picom"; fi
  rm -rf "$home"
}
trap finish EXIT
# Nothing may lie on the dock, so its strip draws nothing and can be seen unmapped.
mkdir -p "$home/config/app.tevra.desktop"
printf '%s\n' '{"dock.pile": false, "dock.drape": false}' >"$home/config/app.tevra.desktop/settings.json"

HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
  TEVRA_DEBUG_DRAWING=1 TEVRA_LOG_STDERR=1 "$tevra" >"$artifacts/compositor-tevra.log" 2>&1 &
tevra_pid=$!
if ! wait_for 15 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]'; then
  fail "tevra showed no overlays"
  exit 1
fi
sleep 1.5

# The desktop shows through away from what the overlays draw (the middle of xterm 3); what they
# draw shows (the debug frame at each monitor's left edge).
debug_frame_at() {
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2" 500)"
  [ "$r" -gt 200 ] && [ "$g" -gt 90 ] && [ "$g" -lt 190 ] && [ "$b" -lt 90 ]
}
check_screen() {
  local label=$1 shot="$artifacts/compositor-$2.png" x
  # A busy machine may take a moment to draw both overlays, and a compositing manager just
  # started to repaint the xterm: look again for up to 5 s.
  for _ in $(seq 1 10); do
    import -window root "png:$shot"
    debug_frame_at "$shot" 2 && debug_frame_at "$shot" 1282 &&
      (f=$failures; shows_through "$shot" "$(xterm_id 3)" "" >/dev/null; [ "$failures" -eq "$f" ]) && break
    sleep 0.5
  done
  shows_through "$shot" "$(xterm_id 3)" "$label, xterm 3"
  for x in 2 1282; do
    if debug_frame_at "$shot" "$x"; then pass "$label: the debug frame shows at x=$x"
    else fail "$label: no debug frame at x=$x ($(pixel "$shot" "$x" 500))"; fi
  done
}

check_screen "with picom" composited
shown_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
docks=$(shown_named 'Tevra dock')
[ "$docks" -ge 1 ] || fail "no Dock strip shown with picom: nothing to see unmapped without it"

picom_pid=$(pgrep -P "$PPID" -x picom | head -n1)
if [ -z "$picom_pid" ]; then fail "the virtual desktop runs no picom"; exit 1; fi
kill -TERM "$picom_pid"
wait_for 5 bash -c "! kill -0 $picom_pid 2>/dev/null"
sleep 1.5
check_screen "without a compositor" bare
# A panel that draws nothing (the Dock strip, while nothing lies on the dock) is unmapped rather
# than shaped to nothing; the overlays, which draw, stay.
if wait_for 5 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra dock\$" | wc -l)" -eq 0 ]'; then
  pass "without a compositor the empty Dock strip is unmapped"
else
  fail "without a compositor $(shown_named 'Tevra dock') empty Dock strip(s) stay mapped"
fi
[ "$(shown_named 'Tevra overlay')" -ge 2 ] && pass "the overlays stay mapped" || fail "an overlay was unmapped"

picom --backend xrender --config /dev/null >"$artifacts/compositor-picom.log" 2>&1 &
own_picom=$!
sleep 2
check_screen "with picom started again" again
if wait_for 5 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra dock\$" | wc -l)" -eq '"$docks"' ]'; then
  pass "with a compositor the Dock strip is mapped again"
else
  fail "with a compositor $(shown_named 'Tevra dock') of $docks Dock strip(s) mapped"
fi

if ! kill -0 "$tevra_pid" 2>/dev/null; then fail "tevra stopped"; fi
grep -i "compositing manager" "$artifacts/compositor-tevra.log" | sed 's/^/  tevra: /'
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  tail -20 "$artifacts/compositor-tevra.log" | sed 's/^/  tevra: /'
  exit 1
fi
exit 0

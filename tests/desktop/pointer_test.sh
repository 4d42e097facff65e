#!/usr/bin/env bash
# End to end on a private virtual desktop: the seasonal pointers. A window shows the theme's
# left_ptr (loaded by name, as toolkits do); with "pointer.seasonal" on, Tevra replaces it with the
# season's arrow, also in a window that loads its pointer afterwards, and keeps the original in a
# private pointers-backup.json. SIGTERM exits 0 and leaves no backup; after a SIGKILL the backup
# stays, and the next run with the setting off puts the original back and deletes the backup. The
# shown pointer is read through XFixes (tevra_cursor_probe) and its pictures are saved as PNGs beside
# the screenshot. Tevra's own pictures are rendered from their sources into a private resource
# folder; the winter arrow's hot spot must be opaque. Without its pictures the set is not sent.
#
#   bash pointer_test.sh <path-to-tevra> <artifacts-dir>
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/lib.sh"
probe="$(dirname "$1")/tests/tevra_cursor_probe"
if [ ! -x "$probe" ]; then echo "FAIL: no cursor probe at '$probe'"; exit 1; fi
enter_desktop "seasonal pointers end-to-end" pointer-desktop.png "$@"

# ---- inside the virtual desktop ----

private_home
log="$artifacts/pointer-tevra.log"
config="$home/config/app.tevra.desktop"
backup="$home/data/app.tevra.desktop/pointers-backup.json"
mkdir -p "$config"
: >"$log"
setting() { printf '{"pointer.seasonal": %s}\n' "$1" >"$config/settings.json"; }
art="$(cd "$(dirname "$0")/../../assets/art/cursors" && pwd)"
res="$home/res"
mkdir -p "$res"
for svg in "$art"/winter_cursor_*.svg; do
  rsvg-convert "$svg" -o "$res/$(basename "$svg" .svg)@2x.png" || fail "cannot render $svg"
done
[ "$(ls "$res" | wc -l)" = 9 ] || fail "rendered $(ls "$res" | wc -l) pointer pictures, not 9"

# A window holding the named left_ptr, with the pointer in it, for the whole run; each question is
# a fresh client asking the server what it shows.
mkfifo "$home/hold.in"
exec 8<>"$home/hold.in"
"$probe" hold left_ptr <&8 >"$home/hold.out" 2>"$artifacts/pointer-probe.err" &
hold_pid=$!
trap 'kill "$hold_pid" 2>/dev/null; if [ -n "$tevra_pid" ]; then kill -KILL "$tevra_pid" 2>/dev/null; fi; rm -rf "$home"' EXIT
ask() { "$probe" "$@"; }
# What a program that loads left_ptr now shows.
fresh() { (sleep 1; echo) | "$probe" hold left_ptr | tail -n 1; }
wait_for 5 test -s "$home/hold.out"
theme=$(ask)
case "$theme" in
  left_ptr\ *) pass "the window shows the theme's left_ptr ($theme)" ;;
  *) fail "the probe shows '$theme', not the theme's left_ptr"; exit 1 ;;
esac
save() {
  local size; size=$(ask save "$home/$1.rgba" | awk '{print $2}')
  convert -size "$size" -depth 8 "rgba:$home/$1.rgba" "$artifacts/pointer-$1.png" || fail "no picture of the $1 pointer"
}
save theme
seasonal() { local now; now=$(ask); [ "${now%% *}" = left_ptr ] && [ "$now" != "$theme" ]; }
original() { [ "$(ask)" = "$theme" ]; }

# One picture missing: the run starts, says so, and leaves the theme's pointer alone.
mkdir -p "$home/partial"
cp "$res"/*.png "$home/partial/" && rm "$home/partial/winter_cursor_ibeam@2x.png"
setting true
start_tevra "$log" TEVRA_RESOURCES="$home/partial"
if wait_for 20 grep -q "winter_cursor_ibeam is missing" "$log"; then pass "a missing pointer picture is logged"
else fail "no word of the missing pointer picture"; fi
if original && [ ! -e "$backup" ]; then pass "with a picture missing the theme's pointers stay"
else fail "with a picture missing left_ptr shows $(ask)"; fi
kill -TERM "$tevra_pid"
stops_with_zero "with a picture missing" "$log" 1

start_tevra "$log" TEVRA_RESOURCES="$res"
if wait_for 20 seasonal; then pass "left_ptr took the seasonal picture ($(ask))"; else fail "left_ptr still shows $(ask)"; fi
save seasonal
read -r hx hy halpha < <(ask hotspot)
# The arrow's hot spot is at (0.056, 0.98) of its picture, y up from the bottom: its top left.
if [ "${halpha:-0}" -ge 250 ] && [ "${hx:-9}" -le 2 ] && [ "${hy:-9}" -le 1 ]; then
  pass "the winter arrow's hot spot ($hx,$hy) is opaque (alpha $halpha)"
else fail "the winter arrow's hot spot ($hx,$hy) has alpha ${halpha:-none}"; fi
if [ -f "$backup" ] && [ "$(stat -c %a "$backup")" = 600 ]; then pass "the backup is there, private"
else fail "no private backup: $(ls -l "$backup" 2>&1)"; fi
if jq -e '(.replaced | index("left_ptr")) and (.originals.left_ptr.pngs | length) > 0' "$backup" >/dev/null; then
  pass "the backup holds left_ptr's original"
else fail "the backup lacks left_ptr: $(head -c 300 "$backup")"; fi

# A program that loads its pointer now, after the change. Tevra hears of the new pointer and sends
# the change again; on a busy machine that takes a moment, so the last of several readings counts.
later=$( (for _ in 1 2 3 4 5 6 7 8; do sleep 0.5; echo; done) | "$probe" hold left_ptr | tail -n 1)
kill -0 "$hold_pid" 2>/dev/null || fail "the holding window is gone"
if [ "${later%% *}" = left_ptr ] && [ "$later" != "$theme" ]; then pass "a pointer made later is seasonal too"
else fail "a pointer made later shows $later"; fi

# Once the X connection that made the shown pointer is gone, Xvfb's XFixes answers nothing for it
# until another pointer shows, so what the server shows after Tevra ends is read through a window
# made afterwards; the original coming back is read while the next run is still there.
kill -TERM "$tevra_pid"
stops_with_zero "on SIGTERM" "$log" 1
if [ "$(fresh)" = "$theme" ]; then pass "after SIGTERM a new left_ptr is the theme's"; else fail "after SIGTERM a new left_ptr shows $(fresh)"; fi
if [ ! -e "$backup" ]; then pass "no backup left after SIGTERM"; else fail "the backup outlived SIGTERM"; fi

start_tevra "$log" TEVRA_RESOURCES="$res"
wait_for 20 seasonal || fail "the second run did not apply: $(ask)"
kill -KILL "$tevra_pid"; wait "$tevra_pid" 2>/dev/null; tevra_pid=""
if [ -f "$backup" ]; then pass "after SIGKILL the backup stays"; else fail "after SIGKILL the backup is gone"; fi

setting false
start_tevra "$log" TEVRA_RESOURCES="$res"
# The holding window's pointer was replaced by the killed run; the restore replaces it again.
if wait_for 20 original; then pass "the next run with the setting off put the original back"
else fail "with the setting off left_ptr shows $(ask)"; fi
if wait_for 5 test ! -e "$backup"; then pass "and deleted the backup"; else fail "the backup is still there"; fi
save restored
kill -TERM "$tevra_pid"
stops_with_zero "at the end" "$log" 1

[ "$failures" -eq 0 ] || { sed 's/^/  tevra: /' "$log" | tail -n 30; }
exit "$failures"

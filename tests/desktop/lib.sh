# Shell helpers shared by the end-to-end tests that run inside scripts/desktop-session.
# Source it; it defines fail/pass (counting failures in $failures) and a few X queries.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Waits for the command after it to succeed, up to $1 seconds times $TEVRA_WAIT_SCALE (default 4):
# the limits are ceilings, kept generous for a busy machine; a met condition returns at once.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit * ${TEVRA_WAIT_SCALE:-4}))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# "x y width height" of a window in root pixels.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                          /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The child of the root that holds a window (the window manager's frame, or the window itself).
toplevel() {
  local w=$1 parent
  while :; do
    parent=$(xwininfo -id "$w" -tree | awk '/Parent window id/ {print $4}')
    if [ -z "$parent" ] || [ "$(xwininfo -id "$parent" | grep -c 'the root window')" -gt 0 ]; then
      echo "$w"; return
    fi
    w=$parent
  done
}

# Position of a root child in the stacking order, 0 = topmost (xwininfo lists the top first).
stack_index() {
  xwininfo -root -children | awk -v id="$(printf '0x%x' "$1")" '
    BEGIN {n = 0} /^ +0x/ {if ($1 == id) {print n; found = 1; exit} n++} END {if (!found) print -1}'
}

# "r g b" of a pixel of a PNG.
pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)] %[fx:int(255*p{'"$2"','"$3"'}.g)] %[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}

# Bottom edge of the primary monitor in root pixels: y = 0 of the program's global points.
primary_bottom() {
  xrandr --listmonitors | awk '$2 ~ /^\+?\*/ {split($3, a, /[x+\/]/); print a[3] + a[6]}'
}

# Global points (y up, origin bottom-left of the primary monitor) of a root-pixel rectangle.
to_global() { echo "$1 $(($(primary_bottom) - $2 - $4)) $3 $4"; }

# Moves a window to each "x y" position (root pixels) and checks that the probe prints its real
# frame (window manager's frame included) in global points. `filter` is a jq filter that, given
# $id, prints that window's frame array. The last probe output is left in $probe_out.
#   expect_frames_follow <probe> <window> <filter> <label> "x y"...
probe_out=""
expect_frames_follow() {
  local probe=$1 win=$2 filter=$3 label=$4 pos x y fx fy fw fh want got
  shift 4
  for pos in "$@"; do
    read -r x y <<<"$pos"
    xdotool windowmove "$win" "$x" "$y"
    sleep 1
    read -r fx fy fw fh < <(geometry "$(toplevel "$win")")
    want=$(to_global "$fx" "$fy" "$fw" "$fh")
    probe_out=$(timeout 20 "$probe") || { fail "$(basename "$probe") failed (status $?)"; return 1; }
    echo "$probe_out" >"$artifacts/$(basename "$probe")-$x-$y.jsonl"
    got=$(echo "$probe_out" | jq -r --argjson id "$win" "$filter"' | map(round) | join(" ")')
    if [ "$got" = "$want" ]; then pass "$label moved to $want"
    else fail "$label after a move: got '$got', want '$want'"; fi
  done
}

# A scratch folder in $work for a probe's pipes; on exit the probe ($probe_pid, when set) is killed,
# file descriptor 3 (its input) closed and the folder removed.
work=""
probe_pid=""
probe_workdir() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/tevra-$1.XXXXXX")"
  trap 'exec 3>&- 2>/dev/null
        if [ -n "$probe_pid" ] && kill -0 "$probe_pid" 2>/dev/null; then kill -KILL "$probe_pid"; fi
        rm -rf "$work"' EXIT
}

xterm_id() { xdotool search --name "^tevra-xterm-$1\$" 2>/dev/null | head -n1; }

# Passes when a screenshot shows a window's own middle pixel there, changed at most by a faint tint
# (each channel within 30): whatever lies above it must be see-through. An opaque overlay fails.
#   shows_through <screenshot> <window> <label>
shows_through() {
  local shot=$1 win=$2 label=$3 own x y w h er eg eb sr sg sb
  own="${shot%.png}-window.png"
  read -r x y w h < <(geometry "$win")
  import -window "$win" "png:$own"
  read -r er eg eb <<<"$(pixel "$own" $((w / 2)) $((h / 2)))"
  read -r sr sg sb <<<"$(pixel "$shot" $((x + w / 2)) $((y + h / 2)))"
  near() { local d=$(($1 - $2)); [ "${d#-}" -le 30 ]; }
  if near "$sr" "$er" && near "$sg" "$eg" && near "$sb" "$eb"; then
    pass "$label: the window shows through ($sr $sg $sb over $er $eg $eb)"
  else
    fail "$label: the window is hidden: the screen shows $sr $sg $sb where it is $er $eg $eb"
  fi
}

# Runs the end-to-end script "$0" inside a new virtual desktop, then reports. Call from the
# outer half of a test: run_inside_desktop <name> <screenshot> <tevra> <artifacts> [<seconds>]
# Options for desktop-session (--wm i3, say) go in the array session_args. The session's own
# screenshot (for a look after a failure; no check reads it) is taken every 10 s: a whole-screen PNG
# costs CPU that many runs side by side share. The time limit is a
# ceiling for a stuck run (at least $TEVRA_DESKTOP_LIMIT, default 900 s), not a schedule.
session_args=()
run_inside_desktop() {
  local name=$1 shot=$2 tevra=$3 artifacts=$4 limit=${5:-0} repo
  [ "$limit" -ge "${TEVRA_DESKTOP_LIMIT:-900}" ] || limit=${TEVRA_DESKTOP_LIMIT:-900}
  repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  mkdir -p "$artifacts"
  if [ ! -x "$tevra" ]; then echo "FAIL: no tevra program at '$tevra'"; return 1; fi
  timeout --kill-after=10 "$limit" bash "$repo/scripts/desktop-session" "${session_args[@]}" \
    --screenshot "$shot" --interval "${TEVRA_SESSION_SHOT_INTERVAL:-10}" -- bash "$0" "$tevra" "$artifacts" --inside
  local status=$?
  case $status in
    0) echo "PASS: $name" ;;
    3) echo "FAIL: the X server did not start" ;;
    4) echo "FAIL: the virtual desktop did not start" ;;
    124|137) echo "FAIL: time limit reached" ;;
    *) echo "FAIL: $name (status $status)" ;;
  esac
  return "$status"
}

# A private home for tevra (settings, saved state, autostart folder) in $home, removed on exit
# together with a tevra still running as $tevra_pid.
private_home() {
  home="$(mktemp -d "${TMPDIR:-/tmp}/tevra-e2e.XXXXXX")"
  tevra_pid=""
  trap 'if [ -n "$tevra_pid" ] && kill -0 "$tevra_pid" 2>/dev/null; then kill -KILL "$tevra_pid"; fi; rm -rf "$home"' EXIT
}

# Waits up to 10 s (scaled as in wait_for) for tevra ($tevra_pid) to end and checks its status is 0; with a log file and a
# count, also that the log holds at least that many lines of the termination step.
#   stops_with_zero <how> [<log> <count>]
stops_with_zero() {
  local how=$1 log=${2:-} count=${3:-0} code
  if wait_for 10 bash -c "! kill -0 $tevra_pid 2>/dev/null"; then
    wait "$tevra_pid"; code=$?
    if [ "$code" -eq 0 ]; then pass "tevra quit $how"; else fail "tevra exited with $code $how"; fi
  else
    fail "tevra did not quit within $((10 * ${TEVRA_WAIT_SCALE:-4})) s $how"
    kill -KILL "$tevra_pid" 2>/dev/null
  fi
  tevra_pid=""
  [ -n "$log" ] || return 0
  if [ "$(grep -c 'Tevra: terminating' "$log")" -ge "$count" ]; then pass "the termination step ran $how"
  else fail "no termination step $how"; fi
}

# Starts $tevra in the background with the private home, its log appended to <log>; the extra
# VAR=value words go to its environment. Sets $tevra_pid.
#   start_tevra <log> [VAR=value...]
start_tevra() {
  local log=$1; shift
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" \
    TEVRA_LOG_STDERR=1 "$@" "$tevra" >>"$log" 2>&1 &
  tevra_pid=$!
}

# Waits up to 30 s (scaled as in wait_for) for tevra's overlays on both monitors; without them
# fails, shows tevra's <log> and ends the script.
expect_overlays() {
  wait_for 30 bash -c '[ "$(xdotool search --onlyvisible --name "^Tevra overlay\$" | wc -l)" -ge 2 ]' && return 0
  fail "tevra showed no overlays"
  sed 's/^/  tevra: /' "$1"
  exit 1
}

# start_tevra, then expect_overlays.
#   start_tevra_shown <log> [VAR=value...]
start_tevra_shown() {
  start_tevra "$@"
  expect_overlays "$1"
}

# Both halves of an end-to-end script in one call, made with the script's own arguments
# (<path-to-tevra> <artifacts-dir> [--inside]): outside, runs the script again inside a new virtual
# desktop and exits with its result; inside, sets $tevra and $artifacts and returns.
#   enter_desktop <name> <screenshot file name> "$@"
# A script that needs longer than 180 s sets desktop_limit first.
enter_desktop() {
  local name=$1 shot=$2
  tevra=$3
  artifacts=$4
  if [ "${5:-}" != "--inside" ]; then
    run_inside_desktop "$name" "$artifacts/$shot" "$tevra" "$artifacts" "${desktop_limit:-180}"
    exit $?
  fi
}

# The X server of the session: desktop-session started it and then the script ($PPID). Empty when
# it cannot be found.
xserver_sibling() {
  local stat pid comm parent
  for stat in /proc/[0-9]*/stat; do
    { read -r pid comm _ parent _ <"$stat"; } 2>/dev/null || continue  # processes come and go
    if [ "$parent" = "$PPID" ] && [ "$comm" = "(Xvfb)" ]; then echo "$pid"; return; fi
  done
}

# CPU ticks (user + system) a process has used so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Cores (CPU seconds per wall second) used by each given process over $1 seconds, printed "a b ...".
cores_over() {
  local seconds=$1 pid before=() after=() i out="" hz
  shift
  hz=$(getconf CLK_TCK)
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ticks "$pid")"); done
  for i in "${!before[@]}"; do
    out+="$(awk -v a="${before[$i]}" -v b="${after[$i]}" -v s="$seconds" -v t="$hz" \
      'BEGIN {printf "%.3f", (b - a) / t / s}') "
  done
  echo "${out% }"
}

# Pixels of a monitor (left or right half of the 2560 x 1024 screen, the dock row left out) that
# differ between two screenshots.
changed_pixels() {
  local half=$1 a=$2 b=$3 x=0
  [ "$half" = right ] && x=1280
  compare -metric AE -fuzz 8% "$a[1280x960+$x+0]" "$b[1280x960+$x+0]" null: 2>&1 | awk '{print int($1)}'
}

# Pixels of a monitor that differ between two screenshots as changed_pixels counts them, over the
# bare desktop only: the xterms' frames are left out of both, so a shell's late prompt or a title
# bar's focus colour never counts as snow. One process: it runs often on busy machines.
#   bare_changed_pixels <left|right> <a.png> <b.png>
# The xterms' frames are read each time unless read_bare_frames kept them (for runs that never
# move the xterms: it spares a dozen X queries per comparison; call it again after a move).
bare_frames=()
read_bare_frames() {
  local i
  bare_frames=()
  for i in 1 2 3; do bare_frames+=("$(geometry "$(toplevel "$(xterm_id "$i")")")"); done
}
bare_changed_pixels() {
  local half=$1 a=$2 b=$3 i x y w h x0=0 draw=() frames=("${bare_frames[@]}")
  [ "$half" = right ] && x0=1280
  if [ ${#frames[@]} -eq 0 ]; then
    for i in 1 2 3; do frames+=("$(geometry "$(toplevel "$(xterm_id "$i")")")"); done
  fi
  for i in "${frames[@]}"; do
    read -r x y w h <<<"$i"
    [ -n "$h" ] && draw+=(-draw "rectangle $((x - x0)),$y $((x - x0 + w)),$((y + h))")
  done
  convert "$a[1280x960+$x0+0]" "$b[1280x960+$x0+0]" +repage -fill black "${draw[@]}" \
    -compose difference -composite -separate -evaluate-sequence max -threshold 8% \
    -format '%[fx:int(mean*w*h+0.5)]\n' info: 2>/dev/null
}

# The elf's runs: settings with the elf on and nothing else in its red and green (no card, garlands,
# hats, sleigh, fireworks, tree or keepsakes), written into the private home.
elf_only_settings() {
  mkdir -p "$home/config/app.tevra.desktop"
  printf '%s\n' '{"weather.intensity": 0.2, "toys.companion": true, "desktop.countdownCard": false,
  "dock.drape": false, "menuBar.drape": false, "windows.caps": false, "toys.skyFlyer": false,
  "toys.skyShow": false, "toys.keepsakes": false, "toys.centerpiece": false}' \
    >"$home/config/app.tevra.desktop/settings.json"
}

# "x0 y0 x1 y1 count" of the pixels of the given colours in an image (root pixels, x1 and y1
# exclusive); "none" below 40 pixels. Specks smaller than 3 x 3 px (a title bar's button) do not count.
#   colour_box <image> <colour>...
colour_box() {
  local image=$1 out geom count w h x y c opaque=()
  shift
  for c in "$@"; do opaque+=(-opaque "$c"); done
  out=$(convert "$image" -fuzz 9% -fill magenta "${opaque[@]}" -fill black +opaque magenta -fill white -opaque magenta \
        -morphology Open Square:1 -format '%@ %[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  geom=${out% *} count=${out##* }
  if [ -z "$count" ] || [ "$count" -lt 40 ]; then echo none; return; fi
  IFS='x+' read -r w h x y <<<"$geom"
  echo "$x $y $((x + w)) $((y + h)) $count"
}

# The elf's hat red, tunic green and dark green legs (flat colours of its pictures), and the box of
# them in a screenshot.
elf_hat='rgb(214,34,44)'
elf_tunic='rgb(47,156,74)'
elf_legs='rgb(22,110,48)'
elf_box() { colour_box "$1" "$elf_hat" "$elf_tunic" "$elf_legs"; }

# Settings members that keep every toy and decoration home, for a run about something else; join
# them with the run's own: printf '{%s, "weather.intensity": 1.0}' "$quiet_toys".
quiet_toys='"toys.companion": false, "desktop.countdownCard": false, "dock.drape": false, "menuBar.drape": false,
  "windows.caps": false, "toys.skyFlyer": false, "toys.skyShow": false, "toys.keepsakes": false,
  "toys.centerpiece": false'

# Shakes the window whose title bar is at root pixel "$1 $2": held there, swung 70 px either way
# six times, let go where it was taken.
shake_title() {
  local px=$1 py=$2
  xdotool mousemove "$px" "$py" mousedown 1
  sleep 0.2
  for _ in 1 2 3 4 5 6; do
    xdotool mousemove "$((px + 70))" "$py"; sleep 0.08
    xdotool mousemove "$((px - 70))" "$py"; sleep 0.08
  done
  xdotool mousemove "$px" "$py"; sleep 0.3
  xdotool mouseup 1
}

# Percent of the columns of a horizontal edge (root pixels: left x, the edge's top row y, width) that
# a pile covers in a screenshot: at least two of the four rows just above the edge bright. A falling
# flake rarely does that; compare with the same strip of a screenshot without piles.
#   pile_cover <screenshot> <x> <y> <width>
pile_cover() {
  local shot=$1 x=$2 y=$3 w=$4
  convert "$shot" -crop "${w}x4+$x+$((y - 4))" +repage -colorspace gray -depth 8 txt:- 2>/dev/null |
    awk -F'[,:() ]+' -v w="$w" 'NR > 1 { if ($4 >= 180) ++n[$1] }
      END { for (c in n) if (n[c] >= 2) ++k; printf "%d\n", (w > 0 ? 100 * k / w : 0) }'
}

# "x0 y0 x1 y1 count" of the pixels near <colour> (within 12%) inside <crop> of <png> that were not
# of that colour in <reference>: what of that colour came, not what stands or snow that piled up;
# "none" below <least> pixels.
#   new_colour_box <reference> <png> <crop> <least> <colour>
new_colour_box() {
  local out geom count w h x y ox oy was="$artifacts/.was-mask.png" now="$artifacts/.now-mask.png"
  convert "$1" -crop "$3" +repage -alpha off -fuzz 12% -fill magenta -opaque "$5" -fill black +opaque magenta \
    -fill white -opaque magenta -negate "$was"
  convert "$2" -crop "$3" +repage -alpha off -fuzz 12% -fill magenta -opaque "$5" -fill black +opaque magenta \
    -fill white -opaque magenta "$now"
  out=$(convert "$now" "$was" -compose multiply -composite -morphology Open Square:1 \
        -format '%@ %[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  geom=${out% *} count=${out##* }
  if [ -z "$count" ] || [ "$count" -lt "$4" ]; then echo none; return; fi
  IFS='x+' read -r w h x y <<<"$geom"
  IFS='x+' read -r _ _ ox oy <<<"$3"
  echo "$((ox + x)) $((oy + y)) $((ox + x + w)) $((oy + y + h)) $count"
}

# Crops "x0 y0 x1 y1" (padded by 16 px, kept on the root) of <png> into <out>.
crop_box() {
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 _ <<<"$2"
  x1=$((x1 < 2560 ? x1 : 2560)); y1=$((y1 < 1024 ? y1 : 1024))
  x0=$((x0 > 16 ? x0 - 16 : 0)); y0=$((y0 > 16 ? y0 - 16 : 0))
  convert "$1" -crop "$((x1 - x0 + 16))x$((y1 - y0 + 16))+$x0+$y0" +repage "$3"
}

# The bottom panel as the backend reads it (the dock at the bottom edge), waited for up to 20 s:
# sets gx gy (global points, y up) and px py (root pixels) with pw ph; fails the run when there is none.
#   read_bottom_panel <probe> <tag>
read_bottom_panel() {
  local probe=$1 tag=$2
  dock_global() {
    timeout 20 "$probe" | jq -r 'select(has("dock")) | .dock |
      if . == null or .edge != "bottom" then empty else .frame | map(round) | @tsv end'
  }
  has_dock() { [ -n "$(dock_global)" ]; }
  wait_for 20 has_dock
  read -r gx gy pw ph < <(dock_global)
  if [ -z "${ph:-}" ]; then fail "$tag: no bottom panel read as the dock"; exit 1; fi
  px=$gx py=$(($(primary_bottom) - gy - ph))
}

# Ends the run with status 1, the failure count and the log's last lines, when a check failed.
#   report_failures <tevra's log>
report_failures() {
  [ "$failures" -gt 0 ] || return 0
  echo "$failures check(s) failed; screenshots in $artifacts"
  sed 's/^/  tevra: /' "$1" | tail -20
  exit 1
}

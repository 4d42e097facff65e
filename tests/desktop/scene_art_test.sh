#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra with its rendered scene pictures, once at scale 1 and once on a 2x monitor
# (QT_SCALE_FACTOR=2): the elf about the xterms, the sleigh across the sky, the plough along the
# bottom, the tree, the hats on the xterms and the dock garland. Each is waited for in the
# screenshots and cropped into scene-<1x|2x>-<what>.png for a person to look at; the run fails when
# tevra logs that it drew any placeholder (a picture missing from the resource folder), so it fails
# with the art left out (TEVRA_RESOURCES pointing at an empty folder).
#
#   bash scene_art_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 290 s.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
# Two runs of tevra take longer than the usual 180 s limit of one desktop.
tevra=$1 artifacts=$2
if [ "${3:-}" != "--inside" ]; then
  run_inside_desktop "scene art end-to-end" "$artifacts/scene-desktop.png" "$tevra" "$artifacts" 290
  exit $?
fi

# ---- inside the virtual desktop ----

shot() { import -window root "png:$1" 2>/dev/null; }

# "x0 y0 x1 y1 count" of what changed against <reference> inside <crop WxH+X+Y> (root pixels), with
# falling flakes opened away; "none" below <least> changed pixels.
#   changed_box <reference> <png> <crop> <least>
changed_box() {
  local out geom count w h x y ox oy
  out=$(convert "$1" "$2" -crop "$3" +repage -compose difference -composite -colorspace gray -threshold 12% \
        -morphology Open Disk:4 -format '%@ %[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  geom=${out% *} count=${out##* }
  if [ -z "$count" ] || [ "$count" -lt "$4" ]; then echo none; return; fi
  IFS='x+' read -r w h x y <<<"$geom"
  IFS='x+' read -r _ _ ox oy <<<"$3"
  echo "$((ox + x)) $((oy + y)) $((ox + x + w)) $((oy + y + h)) $count"
}

# The elf's face and hands (its skin, close to one colour) in a screenshot: "x0 y0 x1 y1 count", or
# "none" below 30 pixels. Nothing else in the scene has that colour within 4%.
elf_skin_box() {
  local out geom count w h x y
  out=$(convert "$1" -fuzz 4% -fill magenta -opaque 'rgb(255,210,176)' -fill black +opaque magenta -fill white \
        -opaque magenta -morphology Open Square:1 -format '%@ %[fx:int(mean*w*h+0.5)]' info: 2>/dev/null)
  geom=${out% *} count=${out##* }
  if [ -z "$count" ] || [ "$count" -lt 30 ] || [ "$count" -gt 3000 ]; then echo none; return; fi
  IFS='x+' read -r w h x y <<<"$geom"
  # Widened from the head and hands to the whole figure (59 x 97 pt).
  echo "$((x - 30 * $2)) $((y - 30 * $2)) $((x + w + 30 * $2)) $((y + h + 70 * $2)) $count"
}

# One run of tevra at a scale: waits for each piece of the scene, crops it, checks the log.
run_scene() {
  local scale=$1 tag="${1}x" log t0 now ref found sky plough tree elf_seen=0 box b x y w h
  private_home
  mkdir -p "$home/config/app.tevra.desktop"
  # The sleigh flies after 8 s over the monitor under the pointer; the plough starts after 22 s,
  # once heavy snow has filled the ground piles.
  printf '%s\n' '{"weather.intensity": 1.0, "weather.pileDepth": 2.0, "toys.companion": true,
    "toys.centerpiece": true, "windows.caps": true, "dock.drape": true, "desktop.countdownCard": true,
    "toys.skyFlyer": true, "toys.skyShow": false, "toys.keepsakes": false,
    "debug.flyerNow": 8, "debug.sweeperNow": 22}' >"$home/config/app.tevra.desktop/settings.json"
  log="$artifacts/tevra-scene-$tag.log"
  : >"$log"
  xdotool mousemove 400 300
  ref="$artifacts/scene-$tag-reference.png"
  shot "$ref"
  t0=$SECONDS
  start_tevra_shown "$log" QT_SCALE_FACTOR="$scale"
  # What stands still (hats, garlands, the card, the tree) is in this second reference, so the
  # sleigh and the plough are what changes against it.
  sleep 3
  local still="$artifacts/scene-$tag-still.png"
  shot "$still"
  local probe="$artifacts/scene-$tag-probe.png" best_sky=0 best_plough=0 tree_box=none tree_area dock elf_at=-1
  # The tree stands on the left monitor's bottom, beside the dock (right of it at scale 1, left of it
  # at scale 2, where the dock is narrower than the program's screen).
  dock=$(xdotool search --class tint2 2>/dev/null | head -n1)
  read -r x y w h < <(geometry "$dock")
  local tree_areas=("$((1240 - x - w - 12))x724+$((x + w + 12))+300" "$((x - 60))x724+40+300")
  sky=none plough=none
  # The right monitor's bottom, where the dock does not stand, for the plough; the left monitor's
  # sky for the sleigh (above the xterms' tops is mostly bare desktop).
  while [ $((SECONDS - t0)) -lt 55 ]; do
    shot "$probe" || continue
    now=$((SECONDS - t0))
    if [ "$tree_box" = none ] && [ "$now" -ge 4 ]; then
      for tree_area in "${tree_areas[@]}"; do
        tree_box=$(changed_box "$ref" "$probe" "$tree_area" 3000)
        [ "$tree_box" != none ] && break
      done
      [ "$tree_box" != none ] && cp "$probe" "$artifacts/scene-$tag-full-tree.png"
    fi
    # The reindeer's brown coats and the sack (the card and the hats share the sleigh's red).
    box=$(new_colour_box "$still" "$probe" 1200x420+40+30 $((300 * scale * scale)) 'rgb(150,98,52)')
    if [ "$box" != none ]; then
      read -r _ _ _ _ b <<<"$box"
      if [ "$b" -gt "$best_sky" ]; then best_sky=$b sky=$box; crop_box "$probe" "$box" "$artifacts/scene-$tag-sleigh.png"; fi
    fi
    if [ "$now" -ge 22 ]; then
      # The truck's yellow paint.
      box=$(new_colour_box "$still" "$probe" 1240x180+1300+844 $((800 * scale * scale)) 'rgb(245,180,20)')
      if [ "$box" != none ]; then
        read -r _ _ _ _ b <<<"$box"
        if [ "$b" -gt "$best_plough" ]; then best_plough=$b plough=$box; crop_box "$probe" "$box" "$artifacts/scene-$tag-plough.png"; fi
      fi
    fi
    box=$(elf_skin_box "$probe" "$scale")
    if [ "$box" != none ] && [ "$elf_seen" -lt 8 ] && [ $((now % 4)) -eq 0 ] && [ "$now" -ne "$elf_at" ]; then
      elf_at=$now
      elf_seen=$((elf_seen + 1))
      crop_box "$probe" "$box" "$artifacts/scene-$tag-elf-$elf_seen.png"
    fi
    [ "$best_plough" -gt 0 ] && [ "$best_sky" -gt 0 ] && [ "$now" -ge 36 ] && [ "$elf_seen" -ge 4 ] && break
    sleep 0.5
  done
  shot "$artifacts/scene-$tag-last.png"

  if [ "$tree_box" != none ]; then
    pass "$tag: the tree stands on the left monitor ($tree_box)"
    crop_box "$artifacts/scene-$tag-full-tree.png" "$tree_box" "$artifacts/scene-$tag-tree.png"
  else fail "$tag: no tree"; fi
  # The sleigh and the elf move fast for screenshots taken seconds apart on a loaded machine: their
  # crops are for looking at, and their pictures are checked by the log below.
  if [ "$sky" != none ]; then pass "$tag: the sleigh crossed the sky ($sky)"; else echo "note: $tag: no screenshot caught the sleigh"; fi
  if [ "$plough" != none ]; then pass "$tag: the plough drove along the bottom ($plough)"; else fail "$tag: no plough"; fi
  if [ "$elf_seen" -gt 0 ]; then pass "$tag: the elf was seen $elf_seen times"; else echo "note: $tag: no screenshot caught the elf"; fi
  # Hats on the xterms' top right corners, and the dock's garland, from the last screenshot.
  local n=0 xt
  for i in 1 2 3; do
    xt=$(xterm_id "$i")
    [ -n "$xt" ] || continue
    read -r x y w h < <(geometry "$(toplevel "$xt")")
    convert "$artifacts/scene-$tag-last.png" -crop "$((90 * scale + 60))x$((90 * scale + 40))+$((x + w - 70 * scale))+$((y - 50 * scale))" \
      +repage "$artifacts/scene-$tag-hat-$i.png"
    n=$((n + 1))
  done
  [ "$n" -gt 0 ] && pass "$tag: cropped $n hats"
  if [ -n "$dock" ]; then
    read -r x y w h < <(geometry "$dock")
    convert "$artifacts/scene-$tag-last.png" -crop "$((w + 80))x$((h + 70 * scale))+$((x - 40))+$((y - 60 * scale))" \
      +repage "$artifacts/scene-$tag-garland.png"
  fi

  if grep -q "placeholder drawn for" "$log"; then
    fail "$tag: tevra drew placeholders: $(grep -o 'placeholder drawn for [^:]*' "$log" | sed 's/placeholder drawn for //' | sort -u | head -20 | tr '\n' ' ')"
  else pass "$tag: no placeholder drawn"; fi
  kill -TERM "$tevra_pid" 2>/dev/null
  wait_for 10 bash -c "! kill -0 $tevra_pid 2>/dev/null" || kill -KILL "$tevra_pid" 2>/dev/null
  wait "$tevra_pid" 2>/dev/null
  tevra_pid=""
  rm -rf "$home"
}

run_scene 1
run_scene 2

[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# End to end on a private virtual desktop (two monitors, openbox, picom, tint2, three xterms): the
# real tevra with its rendered scene pictures, once at scale 1 and once on a 2x monitor
# (QT_SCALE_FACTOR=2): the elf about the xterms, the sleigh across the sky, the plough along the
# bottom, the tree, the hats on the xterms and the dock garland. Each is waited for and cropped into
# scene-<1x|2x>-<what>.png for a person to look at: what stands and the slow plough in screenshots,
# the sleigh and the elf (too quick for screenshots that take seconds on a busy machine) by
# tevra_watch_probe reading the screen for their colours as often as the server answers. The run
# fails when one of them is not seen, and when tevra logs that it drew any placeholder (a picture
# missing from the resource folder), so it fails with the art left out (TEVRA_RESOURCES pointing at
# an empty folder).
#
#   bash scene_art_test.sh <path-to-tevra> <artifacts-dir>
#
# Fails (never passes quietly) when the virtual desktop cannot start. Hard time limit: 900 s, a
# ceiling for a stuck run (on a busy machine it takes some 340 s).
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
# Two runs of tevra, each watched for over a minute, take longer than one desktop usually does.
tevra=$1 artifacts=$2
if [ "${3:-}" != "--inside" ]; then
  run_inside_desktop "scene art end-to-end" "$artifacts/scene-desktop.png" "$tevra" "$artifacts" 900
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
  echo "$((x - 30 * $2)) $((y - 30 * $2)) $((x + w + 30 * $2)) $((y + h + 90 * $2)) $count"
}

# The most of <file>'s readings ("<seconds> <count>" lines) above their median: what came into the
# box for a short while (what stands is there in most readings).
probe_rise() { awk '{ print $2 }' "$1" | sort -n | awk '{ c[NR] = $1 } END { print c[NR] - c[int((NR + 1) / 2)] + 0 }'; }

# One run of tevra at a scale: waits for each piece of the scene, crops it, checks the log.
run_scene() {
  local scale=$1 tag="${1}x" log t0 now ref plough box b x y w h x0 y0 x1 y1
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
  local watcher sky_watch="$artifacts/scene-$tag-sky.txt" sky_pid elf_pid
  watcher="$(dirname "$tevra")/tests/tevra_watch_probe"
  # The sleigh flies over the left monitor (under the pointer) at 8 s: its sky is watched from now
  # for the reindeer's brown coats and the sack, until long after it has gone.
  "$watcher" 45 40 30 1200 420 "$artifacts/.sky-$tag.ppm" 150,98,52/12 >"$sky_watch" &
  sky_pid=$!
  # The elf's face and hands, close to one colour nothing else in the scene has, over the whole
  # root in spans of 4 s: each span keeps one sight of it.
  (
    for i in 1 2 3 4 5 6 7 8; do
      "$watcher" 4 0 0 2560 1024 "$artifacts/.elf-$tag-$i.ppm" 255,210,176/4 >"$artifacts/.elf-$tag-$i.txt" || exit 1
    done
  ) &
  elf_pid=$!

  # What stands still (hats, garlands, the card, the tree) is in a second reference taken once the
  # tree stands, so the plough's yellow is what comes against it.
  local still="$artifacts/scene-$tag-still.png" best_plough=0 tree_box=none tree_area dock
  # The tree stands on the left monitor's bottom, beside the dock (right of it at scale 1, left of it
  # at scale 2, where the dock is narrower than the program's screen).
  dock=$(xdotool search --class tint2 2>/dev/null | head -n1)
  read -r x y w h < <(geometry "$dock")
  # Below the card and inside the monitor's edge garland, both of which change too.
  local tree_areas=("$((1232 - x - w - 12))x624+$((x + w + 12))+400" "$((x - 60))x624+40+400")
  tree_stands() {
    local found most=0
    shot "$still" || return 1
    tree_box=none
    for tree_area in "${tree_areas[@]}"; do
      found=$(changed_box "$ref" "$still" "$tree_area" 3000)
      [ "$found" != none ] && [ "${found##* }" -gt "$most" ] && most=${found##* } tree_box=$found
    done
    [ "$tree_box" != none ]
  }
  wait_for 15 tree_stands
  local probe="$artifacts/scene-$tag-probe.png"
  plough=none
  # The right monitor's bottom, where the dock does not stand, for the plough (sent at 22 s); it
  # drives slowly enough for screenshots. A busy machine sends it later and takes longer a look.
  while [ $((SECONDS - t0)) -lt $((40 + 30 * ${TEVRA_WAIT_SCALE:-4})) ]; do
    now=$((SECONDS - t0))
    if [ "$now" -ge 22 ] && shot "$probe"; then
      # The truck's yellow paint.
      box=$(new_colour_box "$still" "$probe" 1240x180+1300+844 $((800 * scale * scale)) 'rgb(245,180,20)')
      if [ "$box" != none ]; then
        read -r _ _ _ _ b <<<"$box"
        if [ "$b" -gt "$best_plough" ]; then
          best_plough=$b plough=$box
          # Widened from the paint to the wheels, the blade and the heap before it.
          read -r x0 y0 x1 y1 _ <<<"$box"
          crop_box "$probe" "$((x0 - 40 * scale)) $y0 $((x1 + 60 * scale)) $((y1 + 20 * scale))" "$artifacts/scene-$tag-plough.png"
        fi
      fi
    fi
    [ "$best_plough" -gt 0 ] && ! kill -0 "$sky_pid" 2>/dev/null && ! kill -0 "$elf_pid" 2>/dev/null && break
    sleep 0.5
  done
  shot "$artifacts/scene-$tag-last.png"
  wait "$sky_pid" || fail "$tag: the sky could not be watched"
  wait "$elf_pid" || fail "$tag: the elf could not be watched"

  if [ "$tree_box" != none ]; then
    pass "$tag: the tree stands on the left monitor ($tree_box)"
    read -r x0 y0 x1 y1 _ <<<"$tree_box"
    crop_box "$still" "$x0 $((y0 - 24 * scale)) $x1 $y1" "$artifacts/scene-$tag-tree.png"  # the star's rays
  else fail "$tag: no tree"; fi
  local rise
  rise=$(probe_rise "$sky_watch")
  # The sleigh brings some 3000 (12000 at scale 2); snow passing over what stands moves it by 200.
  if [ "$rise" -ge $((1000 * scale * scale)) ]; then
    pass "$tag: the sleigh crossed the sky ($rise more brown pixels at most, $(wc -l <"$sky_watch") readings)"
    # Cropped round its brown (the reindeer and the sack), widened to the sleigh and its driver.
    local geom
    geom=$(convert "$artifacts/.sky-$tag.ppm" -fuzz 12% -fill magenta -opaque 'rgb(150,98,52)' -fill black \
           +opaque magenta -fill white -opaque magenta -morphology Open Square:1 -format '%@' info:)
    IFS='x+' read -r w h x y <<<"$geom"
    convert "$artifacts/.sky-$tag.ppm" -crop "$((w + 120 * scale))x$((h + 80 * scale))+$((x - 60 * scale))+$((y - 40 * scale))" \
      +repage "$artifacts/scene-$tag-sleigh.png"
  else fail "$tag: no sleigh crossed the sky ($rise more brown pixels at most, $(wc -l <"$sky_watch") readings)"; fi
  if [ "$plough" != none ]; then pass "$tag: the plough drove along the bottom ($plough)"; else fail "$tag: no plough"; fi
  local elf_seen=0 most
  for i in 1 2 3 4 5 6 7 8; do
    [ -s "$artifacts/.elf-$tag-$i.ppm" ] || continue
    most=$(awk '$2 > m { m = $2 } END { print m + 0 }' "$artifacts/.elf-$tag-$i.txt")
    # Its face turns away while it climbs or swings: a little of its skin is enough.
    [ "$most" -ge 30 ] || continue
    elf_seen=$((elf_seen + 1))
    convert "$artifacts/.elf-$tag-$i.ppm" "$probe"
    box=$(elf_skin_box "$probe" "$scale")
    [ "$box" != none ] && crop_box "$probe" "$box" "$artifacts/scene-$tag-elf-$elf_seen.png"
  done
  if [ "$elf_seen" -ge 4 ]; then pass "$tag: the elf was seen in $elf_seen of 8 spans"
  else fail "$tag: the elf was seen in only $elf_seen of 8 spans"; fi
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

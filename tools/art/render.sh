#!/usr/bin/env bash
# Renders the application's packaged pictures from the drawings in this folder into app/assets/.
# Needs rsvg-convert (librsvg2-bin), cwebp (webp) and convert (imagemagick); all are in scripts/setup.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
assets="$here/../../app/assets/images"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# render <drawing> <width> <height> <output>: PNG through rsvg-convert, then the output's format.
render() {
  local svg="$here/$1" w="$2" h="$3" out="$assets/$4"
  mkdir -p "$(dirname "$out")"
  rsvg-convert -w "$w" -h "$h" "$svg" -o "$tmp/out.png"
  case "$out" in
    *.webp) cwebp -quiet -q 88 -alpha_q 100 "$tmp/out.png" -o "$out" ;;
    *.jpg) convert "$tmp/out.png" -background "#E95B3F" -flatten -strip -quality 92 "$out" ;;
    *.png) cp "$tmp/out.png" "$out" ;;
    *) echo "unknown format: $out" >&2; exit 1 ;;
  esac
  echo "$out"
}

render logo.svg 512 512 brand/mingtu_zovoz_logo_3d_r1.jpg
render mascot.svg 384 384 mascot/doudou_home_idle_v1.webp
render scene_ri.svg 960 640 ui/v3/golden_lesson/char_001_ri_scene.webp
render scene_yue.svg 960 640 ui/v3/golden_lesson/char_002_yue_scene.webp
render scene_shan.svg 960 640 ui/v3/golden_lesson/char_003_shan_scene.webp

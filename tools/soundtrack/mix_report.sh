#!/usr/bin/env bash
# Measures the soundtrack's mix as the intro plays it: loudness (EBU R 128 integrated, LUFS) of
# every voice rendered alone, of each section and of the whole song, its loudness range and true
# peak, and the spectral centroid of the theme.
#
# Usage: tools/soundtrack/mix_report.sh [BUILD_DIR] (default build). Needs ffmpeg.
set -euo pipefail
build=${1:-build}
tools=$build/tools/soundtrack
song=$(dirname "$0")/../../fonts/selivorna-tumkari.xm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ebur128 FILE [FILTERS]: the summary's integrated loudness, loudness range and true peak.
ebur128() {
  ffmpeg -nostats -hide_banner -i "$1" -af "${2:+$2,}ebur128=peak=true" -f null - 2>&1 |
    awk '/Summary:/ { s = 1 } s && /I:/ { i = $2 } s && /LRA:/ { l = $2 } s && /Peak:/ { p = $2 }
         END { printf "%7s LUFS  range %5s LU  true peak %6s dBFS\n", i, l, p }'
}

"$tools/render_module" "$song" "$work/song.wav" >/dev/null
"$tools/compose_soundtrack" --stems "$work"
echo "whole song:        $(ebur128 "$work/song.wav")"
for stem in "$work"/*.xm; do
  name=$(basename "$stem" .xm)
  "$tools/render_module" "$stem" "$work/$name.wav" >/dev/null
  printf "%-18s %s\n" "$name:" "$(ebur128 "$work/$name.wav" | cut -c1-12)"
done
# Sections, in seconds: one pattern of 4 bars is 8 s.
for section in intro:0:16 theme:16:48 variation:48:80 break:80:96 return:96:128 ending:128:144; do
  IFS=: read -r name from to <<<"$section"
  printf "%-18s %s\n" "$name:" "$(ebur128 "$work/song.wav" "atrim=$from:$to" | cut -c1-12)"
done
echo "theme spectrum:    $("$tools/centroid_report" "$work/song.wav" 16 48)"

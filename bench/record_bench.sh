#!/usr/bin/env bash
# The recorder against ffmpeg doing the encoding alone, on two cores and on all of them:
#   video     --video against ffmpeg encoding the same raw frames and sound with the same settings
#   png       --png and --wav against ffmpeg's PNG encoder on the same frames at the same
#             compression (deflate level 1, the Sub filter on every row)
# Each figure is the median of the ratios of interleaved pairs (who goes first alternates), so a
# shared machine's load falls on both sides alike. Then the recorder's peak memory with frames far
# apart, and the speed of a run with the trace alone. Run from the repository root:
#   bench/record_bench.sh [build-dir]     (default build-bench, configured in Release)
# BENCH_SECONDS (default 20) is the span of the intro, BENCH_PAIRS (default 5) the pairs per figure,
# BENCH_CORES (default "0,1 all") the core sets, BENCH_MEMORY=0 skips the memory runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${BENCH_SECONDS:-20}
pairs=${BENCH_PAIRS:-5}
core_sets=${BENCH_CORES:-0,1 all}
for tool in ffmpeg taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/deps.sh)" >&2; exit 1; }
done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target zorva-telik-record -j"$(nproc)" >/dev/null
recorder=$PWD/$build/zorva-telik-record
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
frames=$((seconds * 60))

# The same frames and sound as the recorder makes them, for ffmpeg to start from.
"$recorder" --frames "$frames" --png "$out/ref-png" --wav "$out/sound.wav" 2>/dev/null
ffmpeg -nostdin -loglevel error -framerate 60 -i "file:$out/ref-png/frame-%05d.png" -f rawvideo \
  -pix_fmt bgr0 "file:$out/frames.raw"
rm -rf "$out/ref-png"
raw=(-f rawvideo -pixel_format bgr0 -video_size 800x600 -framerate 60/1 -i "file:$out/frames.raw")

# Each side's run, "video" or "png", ours or theirs; every run starts without the outputs.
ours_video=("$recorder" --frames "$frames" --video "$out/ours.mp4")
theirs_video=(ffmpeg -nostdin -y -loglevel error "${raw[@]}" -i "file:$out/sound.wav" -map 0:v -map 1:a
  -r 60/1 -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest
  "file:$out/theirs.mp4")
ours_png=("$recorder" --frames "$frames" --png "$out/ours-png" --wav "$out/ours.wav")
theirs_png=(ffmpeg -nostdin -loglevel error "${raw[@]}" -c:v png -pred sub -compression_level 1
  -pix_fmt rgb24 "file:$out/theirs-png/frame-%05d.png")
fresh() {
  rm -rf "$out"/ours* "$out"/theirs*
  mkdir "$out/theirs-png"
}

# Wall seconds of one run on the core set.
timed() {  # timed CORES COMMAND...
  local cores=$1 start end
  shift
  fresh
  [ "$cores" = all ] || set -- taskset -c "$cores" "$@"
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for cores in $core_sets; do
  count=$(nproc)
  [ "$cores" = all ] || count=$(echo "$cores" | tr ',' '\n' | wc -l)
  for kind in video png; do
    ratios=()
    declare -n ours=ours_$kind theirs=theirs_$kind
    for i in $(seq "$pairs"); do
      if [ $((i % 2)) = 1 ]; then
        a=$(timed "$cores" "${ours[@]}")
        b=$(timed "$cores" "${theirs[@]}")
      else
        b=$(timed "$cores" "${theirs[@]}")
        a=$(timed "$cores" "${ours[@]}")
      fi
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    done
    limit=1.15
    [ "$kind" = png ] && limit=1.2
    echo "$kind, $seconds s of the intro, $count cores: recorder / ffmpeg alone = $(printf '%s\n' "${ratios[@]}" |
      median) (median of $pairs pairs: ${ratios[*]}; target <= $limit)"
  done
done
rm -rf "$out"/ours* "$out"/theirs*

if [ "${BENCH_MEMORY:-1}" != 0 ]; then
  # The recorder's peak memory, its video encoder included, read while it runs: kept frames far
  # apart must not let the renderer's queued work pile up between them, nor the sound waiting for
  # the video's encoder grow past its limit. The video rows also give the ffmpeg program's own
  # peak encoding the raw frames with the same settings: the encoder's share, which the target
  # for the recorder's own memory leaves out.
  peak() {  # peak COMMAND...
    local pid kb=0 now
    rm -rf "$out/mem" "$out/mem.mp4" "$out"/theirs*
    "$@" >/dev/null 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      now=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$now" ] && kb=$now
      sleep 0.2
    done
    wait "$pid" || { echo "failed: $*" >&2; exit 1; }
    echo $((kb / 1024))
  }
  encoder=$(peak "${theirs_video[@]}")
  for run in "--frames 30000 --png-every 600 --png $out/mem" \
    "--frames 60000 --png-every 100000000 --png $out/mem" \
    "--frames 11000 --png-every 600 --video $out/mem.mp4" \
    "--frames 30000 --png-every 118 --video $out/mem.mp4"; do
    target="target < 200"
    [[ $run == *--video* ]] && target="target < 200 besides the encoder; ffmpeg alone encoding $seconds s: $encoder MB"
    # shellcheck disable=SC2086  # the options are words
    echo "peak memory, ${run//$out\//}: $(peak "$recorder" $run) MB ($(nproc) cores; $target)"
  done
  rm -rf "$out/mem" "$out/mem.mp4"
fi

trace=$(timed all "$recorder" --frames 3600 --trace "$out/t.jsonl")
echo "60 s trace alone: $(printf %.1f "$trace") s wall, $(awk -v t="$trace" 'BEGIN { printf "%.1f", 60 / t }')x real time (target >= 20x)"

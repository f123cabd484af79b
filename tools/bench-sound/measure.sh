#!/usr/bin/env bash
# Instruction counts of one second of sound (44,100 frames) under callgrind, per chip and for
# the whole mix (inclusive costs, so set-up and table building are left out), in each scenario
# of sound-bench (see sound_bench.cpp). Builds the benchmark into build/ unless another build
# folder is given:   tools/bench-sound/measure.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build}
./scripts/build.sh "$dir" --target sound-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-8s %12s %12s %12s %12s %12s\n' scenario psg_calc scc_calc opll_calc y8950_calc mix_frames
for s in idle opll both rhythm; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$s.out" "$dir/tools/bench-sound/sound-bench" "$s" \
    >/dev/null 2>"$work/$s.err"
  callgrind_annotate --inclusive=yes --threshold=100 "$work/$s.out" 2>/dev/null >"$work/$s.txt"
  cost() { awk -v f="$1" '$0 ~ f"\\(" { gsub(",", "", $1); print $1; exit }' "$work/$s.txt"; }
  printf '%-8s %12s %12s %12s %12s %12s\n' "$s" "$(cost psg_calc)" "$(cost scc_calc)" \
    "$(cost opll_calc)" "$(cost y8950_calc)" "$(cost mix_frames)"
done

#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of their own) and runs each on its seed corpus (tests/fuzz/corpus/<target>).
#
#   scripts/fuzz.sh [SECONDS]                  every target SECONDS (default 20), all at once,
#                                              one process each
#   scripts/fuzz.sh --long [SECONDS [JOBS]]    one target after the other, SECONDS each (default
#                                              3600) with JOBS worker processes (default: the
#                                              processors less one)
# Options before those: --only NAME[,NAME...] runs just these targets; --runs N ends a target
# once it has run N inputs (SECONDS still bounds it); --no-build runs what the build folder holds.
#
# What the runs add to a corpus stays in <build>/fuzz-corpus/<target> for the next run; a crash,
# leak, timeout or sanitizer report is written to <build>/fuzz-findings/<target>/ and the script
# fails. The executions of each target are printed at the end. FUZZ_BUILD_DIR names the build
# folder (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

only=""
long=0
build=1
runs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only=",$2,"; shift 2 ;;
    --long) long=1; shift ;;
    --no-build) build=0; shift ;;
    --runs) runs=(-runs="$2"); shift 2 ;;
    *) break ;;
  esac
done
seconds=${1:-$([ $long = 1 ] && echo 3600 || echo 20)}
jobs=${2:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
dir=${FUZZ_BUILD_DIR:-build-fuzz}

if [ $build = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMSX_FUZZ=ON >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target fuzz
fi

# Longest input of each target (its seeds are shorter; the repeated-image modes need no more).
max_len() {
  case "$1" in
    cartridge|zip) echo 20000 ;;
    png|text_editor|savestate) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# A target is fuzz/<name>.cpp with a seed folder of the same name.
targets=()
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -d "tests/fuzz/corpus/$name" ] || continue
  [ -z "$only" ] || [[ "$only" == *",$name,"* ]] || continue
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no targets" >&2; exit 2; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# Standard output carries what the emulated programs print (printer port, trap messages).
common=(-close_fd_mask=1 -timeout=10 -rss_limit_mb=3072 -print_final_stats=1)

run_target() {
  local name=$1 workers=$2
  local corpus="$dir/fuzz-corpus/$name" findings="$dir/fuzz-findings/$name/"
  mkdir -p "$corpus" "$findings" "$dir/fuzz-logs"
  local fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers")
  "$dir/fuzz/fuzz_$name" "${common[@]}" "${fork[@]}" "${runs[@]}" -max_total_time="$seconds" \
    -max_len="$(max_len "$name")" -artifact_prefix="$findings" \
    "$corpus" "tests/fuzz/corpus/$name" >"$dir/fuzz-logs/$name.log" 2>&1
}

# Executions of a finished run: the fork mode's last status line, or the final statistics.
executions() {
  local log="$dir/fuzz-logs/$1.log" n
  n=$(grep -oE '^#[0-9]+: cov' "$log" | tail -1 | tr -dc '0-9')
  [ -n "$n" ] || n=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | tail -1 | tr -dc '0-9')
  echo "${n:-0}"
}

declare -A status
start=$(date +%s)
if [ $long = 1 ]; then
  for t in "${targets[@]}"; do
    echo "fuzzing $t for ${seconds}s with $jobs workers"
    if run_target "$t" "$jobs"; then status[$t]=0; else status[$t]=$?; fi
  done
else
  declare -A pids
  for t in "${targets[@]}"; do
    run_target "$t" 1 &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then status[$t]=0; else status[$t]=$?; fi
  done
fi

failed=0
printf '%-14s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  result=clean
  if [ "${status[$t]}" != 0 ] || ls "$dir/fuzz-findings/$t/" 2>/dev/null | grep -q .; then
    result="FOUND (exit ${status[$t]}; see $dir/fuzz-logs/$t.log, $dir/fuzz-findings/$t/)"
    failed=1
  fi
  printf '%-14s %12s  %s\n' "$t" "$(executions "$t")" "$result"
done
echo "fuzzing took $(( $(date +%s) - start ))s"
exit $failed

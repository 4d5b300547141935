#!/usr/bin/env bash
# Builds the fuzz targets with clang as libFuzzer programs (every library instrumented) and runs
# them. Usage:
#   scripts/fuzz.sh [--seconds N] [--jobs N] [target ...]   run each target N seconds (default 300)
#   scripts/fuzz.sh --check [target]                       builds every target (so that what clang
#                                                          refuses cannot creep in), then a short
#                                                          run; fails when the target reaches too few
#                                                          coverage points (broken instrumentation),
#                                                          default fuzz_ostrel_riff
# Each run starts from the target's corpus folder and its built-in seeds; what it finds stays in
# build/fuzz/work/<target>/, crashes as crash-* files there. A summary line per target gives
# executions, coverage points and crashes.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
jobs=4
check=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLORIA_TESTS=ON -DVELLORIA_LIBFUZZER=ON >/dev/null
mapfile -t all_targets < <(cut -d= -f1 "$build/fuzzers.txt" | grep .)
if [ ${#targets[@]} -eq 0 ]; then
  if [ -n "$check" ]; then
    targets=(fuzz_ostrel_riff)
  else
    targets=("${all_targets[@]}")
  fi
fi
if [ -n "$check" ]; then
  cmake --build "$build" -j "${VELLORIA_JOBS:-$(nproc)}" --target "${all_targets[@]}"
else
  cmake --build "$build" -j "${VELLORIA_JOBS:-$(nproc)}" --target "${targets[@]}"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target; prints "name executions coverage crashes".
run_one() {
  local name=$1 limit=$2
  local corpus work binary
  corpus=$(grep "^$name=" "$build/fuzzers.txt" | cut -d= -f2-)
  work="$build/work/$name"
  binary=$(realpath "$(find "$build" -type f -name "$name" -perm -u+x | head -1)")
  mkdir -p "$work/corpus"
  touch "$work/.started"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -n "$corpus"/* "$work/corpus/" 2>/dev/null || true
  (cd "$work" && VELLORIA_FUZZ_WRITE_SEEDS="$PWD/corpus" "$binary" $limit \
      -print_final_stats=1 -close_fd_mask=3 corpus >log.txt 2>&1) || true
  local execs cov crashes
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/log.txt" | grep -o '[0-9]*' | sort -n | tail -1)
  # Only what this run found; findings of earlier runs stay beside it.
  crashes=$(find "$work" -maxdepth 1 -newer "$work/.started" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \) | wc -l)
  echo "$name executions=${execs:-0} coverage=${cov:-0} crashes=$crashes"
}

if [ -n "$check" ]; then
  line=$(run_one "${targets[0]}" "-runs=3000")
  echo "$line"
  cov=$(echo "$line" | grep -o 'coverage=[0-9]*' | cut -d= -f2)
  if [ "${cov:-0}" -lt 100 ]; then
    echo "The fuzz build reaches only ${cov:-0} coverage points: the libraries are not instrumented." >&2
    exit 1
  fi
  exit 0
fi

export -f run_one
export build
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c "run_one {} -max_total_time=$seconds"

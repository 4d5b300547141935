#!/usr/bin/env bash
# Builds the benchmarks and runs each of them (arguments go to every benchmark program).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh bench
find build/bench -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
  echo "== $b"
  "$b" "$@"
done

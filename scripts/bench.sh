#!/usr/bin/env bash
# Builds the benchmarks and runs each of them (arguments go to every benchmark program), with the
# time each program took and the time of the whole run, so that a benchmark that waits shows at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh bench
milliseconds() { echo $(($(date +%s%N) / 1000000)); }
seconds() { printf '%d.%d s' $(($1 / 1000)) $(($1 % 1000 / 100)); }
start=$(milliseconds)
while read -r b; do
  echo "== $b"
  began=$(milliseconds)
  "$b" "$@"
  echo "== $b: $(seconds $(($(milliseconds) - began)))"
done < <(find build/bench -type f -name 'bench_*' -perm -u+x | sort)
echo "== all benchmarks: $(seconds $(($(milliseconds) - start)))"

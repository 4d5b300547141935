#!/usr/bin/env bash
# Configures and builds one flavour of the tree: "app" (optimised, what the user runs), "test"
# (AddressSanitizer and UndefinedBehaviorSanitizer, with the tests) or "bench" (optimised, with the
# benchmarks) or "tsan" (ThreadSanitizer, with the tests). Usage: scripts/build.sh app|test|bench|tsan
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-app}
jobs=${VELLORIA_JOBS:-$(nproc)}
case "$flavour" in
  app)   args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIA_TESTS=OFF) ;;
  test)  args=(-DCMAKE_BUILD_TYPE=Debug -DVELLORIA_TESTS=ON -DVELLORIA_SANITIZE=ON -DVELLORIA_WERROR=ON) ;;
  bench) args=(-DCMAKE_BUILD_TYPE=Release -DVELLORIA_TESTS=OFF -DVELLORIA_BENCH=ON) ;;
  # ThreadSanitizer; run its tests with TSAN_OPTIONS=suppressions=$PWD/tests/tsan.supp.
  tsan)  args=(-DCMAKE_BUILD_TYPE=Debug -DVELLORIA_TESTS=ON -DVELLORIA_TSAN=ON) ;;
  *) echo "usage: $0 app|test|bench|tsan" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}"
cmake --build "build/$flavour" -j "$jobs"

#!/usr/bin/env bash
# Installs what is missing, checks that every source file is formatted, builds the sanitizer flavour
# and runs every test (GUI tests start their own Xvfb server), then the library tests again in the
# ThreadSanitizer flavour. Extra arguments go to ctest (for example -R FileSystem).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every source file as .clang-format lays it out, so that a diff shows only what changed.
bash scripts/check-format.sh
bash scripts/build.sh test
# No cycle between targets, no include of a library that is not linked.
python3 scripts/check-layers.py build/test
# A fuzz build whose libraries lost their coverage instrumentation would fuzz blindly and find
# nothing; a short run of one target shows that it sees the parser it drives.
bash scripts/fuzz.sh --check
(
  cd build/test
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --output-on-failure -j "${VELLORIA_TEST_JOBS:-$(nproc)}" "$@"
)
# Races between the program's own threads (USB, transfers, audio, the virtual instrument): the
# library tests once more under ThreadSanitizer. The GUI tests' other threads are the toolkit's,
# and the fuzz replays are single-threaded parsers.
bash scripts/build.sh tsan
suppressions=$PWD/tests/tsan.supp
cd build/tsan
TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$suppressions} \
  ctest --output-on-failure -j "${VELLORIA_TEST_JOBS:-$(nproc)}" -LE "gui|fuzz" "$@"

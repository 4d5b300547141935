#!/usr/bin/env bash
# Fails when a C or C++ source file differs from what .clang-format makes of it, naming the files;
# with --fix it formats them in place. Only the files git tracks are looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
list() { git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc'; }
if [ "${1:-}" = "--fix" ]; then
  list | xargs -0 -r -n 40 -P "$(nproc)" clang-format -i
  exit 0
fi
differing=$(list | xargs -0 -r -n 40 -P "$(nproc)" sh -c \
  'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' check | sort)
if [ -n "$differing" ]; then
  echo "These files differ from .clang-format (scripts/check-format.sh --fix formats them):" >&2
  echo "$differing" | sed 's/^/  /' >&2
  exit 1
fi

#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh app
exec build/app/Src/App/velloria "$@"

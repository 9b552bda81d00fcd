#!/usr/bin/env bash
# Takes the screenshots in docs/ (each mode of the main window and both Help
# dialogs) under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build/shots -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/shots --target vyn_screenshots -j2
mkdir -p docs
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" build/shots/tests/app/vyn_screenshots docs

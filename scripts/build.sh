#!/usr/bin/env bash
# Builds the host at build/zumrel-minaret.
# Usage: scripts/build.sh [--test]   (--test: the test build, driven by WebKitWebDriver with --automation)
set -euo pipefail
cd "$(dirname "$0")/.."
automation=OFF
[[ ${1:-} == --test ]] && automation=ON
cmake -S . -B build -DZUMREL_AUTOMATION="$automation" -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)"

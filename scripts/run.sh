#!/usr/bin/env bash
# Installs what is missing, builds the application and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/zumrel-minaret

#!/usr/bin/env bash
# Builds the host at build/zumrel-minaret.
# Usage: scripts/build.sh [--test] [CMake options…]
#   --test: the test build, driven by WebKitWebDriver with --automation. CMake options given after it
#   are added to (and override) this script's own, e.g. -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON.
# ZUMREL_CONSTRUCTION names another build folder than build/ (the Debian package builds in its own).
set -euo pipefail
cd "$(dirname "$0")/.."
automation=OFF
site_maj=https://zumrel.com
cles_maj=gKRnrr9uE2D4jADRwwNekQ0_nv5MJUHPL2t3tjEAvqU,-ZYKg22XPHdQ38c9_FTlMJVsnVKh17MxgTqi5DB5Efw
delai_manifeste=12
delai_telechargement=180
if [[ ${1:-} == --test ]]; then
  shift
  automation=ON
  # Updates come from the tests' own server, signed with the test key of tests/fixtures/maj/cle-essai.pem.
  site_maj=http://127.0.0.1:47990
  cles_maj=ePpmHf-hnae2BQWmYi3ytb3YLe9RhgwaaiUeWEbHO4M,gKRnrr9uE2D4jADRwwNekQ0_nv5MJUHPL2t3tjEAvqU
  # That server is on this machine: a request it leaves unanswered is given up after 3 s, not 12 s.
  delai_manifeste=3
  delai_telechargement=30
fi
dossier=${ZUMREL_CONSTRUCTION:-build}
cmake -S . -B "$dossier" -DZUMREL_AUTOMATION="$automation" -DBUILD_TESTING=OFF -DZUMREL_SITE_MISES_A_JOUR="$site_maj" \
  -DZUMREL_CLES_MAJ="$cles_maj" -DZUMREL_DELAI_MANIFESTE_S=$delai_manifeste -DZUMREL_DELAI_TELECHARGEMENT_S=$delai_telechargement "$@" >/dev/null
cmake --build "$dossier" -j"$(nproc)"

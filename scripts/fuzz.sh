#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, ASan + UBSan) and runs each for a bounded
# time, from its starting inputs in tests/fixtures/fuzz/ (which holds every input that ever
# found a fault, so each run replays them first). New inputs go to build/fuzz/corpus/,
# findings to build/fuzz/trouvailles/. One line per target: its executions, and "ok" or
# the finding. Exits non-zero when a target found something.
# Usage: scripts/fuzz.sh [seconds per target, 20 by default]
set -uo pipefail
cd "$(dirname "$0")/.."

secondes=${1:-20}
cibles=(http changement_wifi sauvegarde paquet_sync appel_natif)
graines=tests/fixtures/fuzz

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZUMREL_APPLICATION=OFF -DBUILD_TESTING=OFF -DZUMREL_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build/fuzz -j"$(nproc)" >/dev/null || { cmake --build build/fuzz 2>&1 | tail -30; exit 1; }
mkdir -p build/fuzz/trouvailles build/fuzz/journaux

lancer() {
  local cible=$1 dictionnaire=$graines/json.dict
  [[ $cible == http ]] && dictionnaire=$graines/http.dict
  mkdir -p "build/fuzz/corpus/$cible"
  # The stores the targets write go to memory when the machine has it: every commit is synced.
  TMPDIR=$([[ -d /dev/shm ]] && echo /dev/shm || echo /tmp) \
    "build/fuzz/fuzz_$cible" -max_total_time="$secondes" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$dictionnaire" -artifact_prefix="build/fuzz/trouvailles/$cible-" \
    "build/fuzz/corpus/$cible" "$graines/$cible" >"build/fuzz/journaux/$cible.txt" 2>&1
}
export -f lancer
export secondes graines

printf '%s\n' "${cibles[@]}" | xargs -P "$(nproc)" -I{} bash -c 'lancer {}'

echecs=0
for cible in "${cibles[@]}"; do
  journal=build/fuzz/journaux/$cible.txt
  executions=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$journal" | grep -oE '[0-9]+$')
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |Constat :)|deadly signal|Test unit written' "$journal"; then
    echo "fuzz_$cible : ${executions:-?} exécutions, TROUVAILLE :"
    grep -E 'ERROR|SUMMARY|Constat|Test unit written|runtime error' "$journal" | head -8
    echecs=$((echecs + 1))
  else
    echo "fuzz_$cible : ${executions:-?} exécutions en ${secondes} s, rien trouvé"
  fi
done
exit $((echecs > 0))

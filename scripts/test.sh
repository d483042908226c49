#!/usr/bin/env bash
# Runs every test suite: type check, C++ unit tests (with sanitizers), a bounded
# fuzzing run of every reader of outside input, the Release build of the test
# application, Vitest, the end-to-end tests on the real window, and the Debian package built,
# installed, used, removed and updated on this machine. Ends with
# "N passed, N failed" over all suites and exits non-zero when anything failed.
# Usage: scripts/test.sh [--seulement typage|cpp|fuzz|release|vitest|e2e|paquet]
set -uo pipefail
cd "$(dirname "$0")/.."

seulement=""
[[ ${1:-} == --seulement ]] && seulement=${2:-}
resultats=build/resultats
passes=0
echecs=0

# New build folders use Ninja, which compiles a target's files while the libraries it links are
# still being compiled; a folder keeps the generator it was made with.
command -v ninja >/dev/null && export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
# The tests' stores and files go to memory when the machine has it: each commit of a store is
# synced, which on a virtual disk costs more than the work around it.
memoire=$([[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")

ajouter() { passes=$((passes + $1)); echecs=$((echecs + $2)); }
# Adds the counts of a TAP report; a run that failed without a failed test (a crash, a hook, a
# time-out) counts as one failure, and so does a report with no counts at all.
compter_tap() {
  local code=$1 rapport=$2 p f
  p=$(grep -E '^# pass [0-9]+' "$rapport" 2>/dev/null | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$rapport" 2>/dev/null | awk '{print $3}')
  if [[ -n $p && -n $f ]]; then
    ajouter "$p" "$f"
    [[ $code -ne 0 && $f -eq 0 ]] && ajouter 0 1
  else
    ajouter 0 1
  fi
}
voulu() { [[ -z $seulement || $seulement == "$1" ]]; }
# Each phase's duration is written down and summed up at the end, so that the slow ones show.
durees=()
phase=""
debut_phase=$SECONDS
clore_phase() { [[ -n $phase ]] && durees+=("$(printf '%5d s  %s' $((SECONDS - debut_phase)) "$phase")"); }
titre() { clore_phase; phase=$1; debut_phase=$SECONDS; printf '\n=== %s ===\n' "$1"; }

phase="Installation (scripts/setup.sh)"
scripts/setup.sh || { echo "0 passed, 1 failed"; exit 1; }
mkdir -p "$resultats"

if voulu typage; then
  titre "Vérification des types (tsc)"
  if npx tsc --noEmit -p .; then ajouter 1 0; else ajouter 0 1; fi
fi

if voulu cpp; then
  titre "Tests C++ (GoogleTest, AddressSanitizer + UBSan)"
  if cmake -S . -B build/sanitizers -DZUMREL_APPLICATION=OFF -DZUMREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
     cmake --build build/sanitizers -j"$(nproc)"; then
    TMPDIR=$memoire ctest --test-dir build/sanitizers --output-on-failure -j"$(nproc)" | tee "$resultats/ctest.txt"
    code=${PIPESTATUS[0]}
    ligne=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$resultats/ctest.txt" | tail -1)
    if [[ $ligne =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
      ajouter $((BASH_REMATCH[2] - BASH_REMATCH[1])) "${BASH_REMATCH[1]}"
    else
      ajouter 0 1
    fi
    [[ $code -ne 0 && -z $ligne ]] && ajouter 0 1
  else
    ajouter 0 1
  fi
fi

if voulu fuzz; then
  titre "Fuzzing des lecteurs d'entrées extérieures (libFuzzer, ASan + UBSan, 20 s par cible)"
  # One result per target; a target that cannot run counts as one failure.
  sortie=$(scripts/fuzz.sh 20)
  echo "$sortie"
  p=$(grep -c 'rien trouvé$' <<<"$sortie")
  f=$(grep -c 'TROUVAILLE' <<<"$sortie")
  ajouter "$p" "$f"
  ((p + f == 0)) && ajouter 0 1
fi

if voulu release; then
  titre "Construction Release (-O3) de l'application d'essai"
  # Packagers build in Release, where GCC's optimiser raises warnings (errors under -Werror)
  # that the Debug build never sees. This build is also the application the end-to-end tests
  # drive: the test build differs only by settings. The C++ tests ran above, under the
  # sanitizers; they are not built a second time here. One result.
  if scripts/build.sh --test -DCMAKE_BUILD_TYPE=Release; then ajouter 1 0; else ajouter 0 1; fi
fi

if voulu vitest; then
  titre "Tests de l'interface (Vitest)"
  rm -f "$resultats/vitest.json"
  # Some run against the real store and LAN server: the master device without its window.
  cmake -S . -B build/sanitizers -DZUMREL_APPLICATION=OFF -DZUMREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
    cmake --build build/sanitizers --target zumrel-serveur-essai -j"$(nproc)" >/dev/null || ajouter 0 1
  TMPDIR=$memoire npx vitest run --maxWorkers="$(nproc)" --reporter=default --reporter=json --outputFile.json="$resultats/vitest.json"
  code=$?
  if [[ -f $resultats/vitest.json ]]; then
    read -r p f < <(node -e 'const r = require(process.argv[1]); console.log(r.numPassedTests, r.numFailedTests + (r.numTotalTestSuites && r.success === false && r.numFailedTests === 0 ? 1 : 0))' "$PWD/$resultats/vitest.json")
    ajouter "$p" "$f"
  else
    ajouter 0 1
  fi
  [[ $code -ne 0 && ! -f $resultats/vitest.json ]] && ajouter 0 1
fi

if voulu e2e; then
  titre "Tests de bout en bout (fenêtre réelle, WebKitWebDriver)"
  if scripts/build.sh --test; then
    rm -f "$resultats/e2e.tap"
    # Each file starts its own application on its own display: two files run side by side, the
    # longest first. A hung run must end: each file gets five minutes, the whole run half an hour.
    TMPDIR=$memoire timeout --kill-after=30 1800 node tests/e2e/lancer.mjs "$resultats/e2e.tap"
    compter_tap $? "$resultats/e2e.tap"
  else
    ajouter 0 1
  fi
fi

if voulu paquet; then
  titre "Paquet Debian (construit, vérifié, installé, utilisé, désinstallé, mis à jour)"
  rm -f "$resultats/paquet.tap"
  if scripts/paquet.sh && scripts/build.sh --test; then
    TMPDIR=$memoire timeout --kill-after=30 900 node --test --test-reporter=tap tests/paquet/paquet.test.mjs |
      tee "$resultats/paquet.tap"
    compter_tap "${PIPESTATUS[0]}" "$resultats/paquet.tap"
  else
    ajouter 0 1
  fi
fi

clore_phase
echo
echo "Durée des phases :"
printf '%s\n' "${durees[@]}"
echo "$SECONDS s en tout"
echo
echo "$passes passed, $echecs failed"
[[ $echecs -eq 0 ]]

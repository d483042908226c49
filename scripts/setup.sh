#!/usr/bin/env bash
# Installs everything the build and the tests need, on a fresh Debian 12 machine.
# Idempotent: on a prepared machine it only checks and returns within seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev libssl-dev nlohmann-json3-dev
  libcurl4-openssl-dev zlib1g-dev libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth openbox x11-utils xdotool imagemagick fonts-dejavu-core
  webkit2gtk-driver chromium poppler-utils zbar-tools librsvg2-bin sqlite3
  dpkg-dev lintian desktop-file-utils appstream
  nodejs npm
)

missing=()
for package in "${DEBIAN_PACKAGES[@]}"; do
  # nodejs/npm may come from elsewhere than Debian (a newer Node is fine).
  if [[ $package == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ $package == npm ]] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installation des paquets Debian : ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages, exactly as the lock file says; skipped when node_modules already matches it.
if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.zumrel-lock-stamp; then
  npm ci --no-audit --no-fund
  cp package-lock.json node_modules/.zumrel-lock-stamp
fi

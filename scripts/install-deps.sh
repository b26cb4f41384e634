#!/usr/bin/env bash
# Installs what a bare Debian 12 machine needs to build and test Velquill, and nothing when all of
# it is already present. Run as root (or with sudo available).
set -euo pipefail

# clang and its libFuzzer runtime build the fuzzers of tests/fuzz/ (make fuzz).
packages=(g++ make cmake ninja-build pkg-config libgtest-dev libgmock-dev clang-format libvterm-dev tmux libutf8proc-dev
          clang libclang-rt-14-dev time)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12 (run as root). Idempotent, and
# silent when everything is present already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libcurl4-openssl-dev
  googletest libgtest-dev
  clang libclang-rt-14-dev          # libFuzzer and the sanitizers
  zip unzip p7zip-full              # the peers the archive tests check against
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

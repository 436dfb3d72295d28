#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12 (run as root). Idempotent, and
# silent when everything is present already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libcurl4-openssl-dev
  libdeflate-dev                    # whole-entry deflate on every core when publishing
  libisal-dev                       # inflate and CRC-32 several times zlib's speed (optional
                                    # to the build: zlib stands in without it)
  libsodium-dev minisign            # release signatures: the primitives, and the operators' tool
                                    # the signing tests check against
  googletest libgtest-dev
  clang libclang-rt-14-dev          # libFuzzer and the sanitizers
  zip unzip p7zip-full              # the peers the archive tests check against
  python3
  nginx curl openssl                # the real HTTP(S) server the download tests run, their client
                                    # CLI, and the self-signed certificate (bookworm's nginx-light
                                    # is only a wrapper around nginx)
  libgtk-3-dev libwebkit2gtk-4.1-dev  # the gtk front-end and its HTML skin
  xvfb xauth xdotool imagemagick    # the window's tests: a virtual display, real pointer events,
                                    # screenshots
  xterm fonts-dejavu-core           # the console front-end's screenshot in a real terminal
  fonts-nanum                       # Hangul, for the shipped Korean texts
  debhelper lintian                 # the Debian packages: building them, checking them
  librsvg2-bin                      # the icon's PNG sizes, rendered from its SVG
  man-db desktop-file-utils         # reading the manual pages, checking the desktop entry
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Tests start their own nginx on a free port: keep the package from starting the system service
# (on port 80) by denying service starts while installing, unless a policy already exists.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
  chmod +x /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

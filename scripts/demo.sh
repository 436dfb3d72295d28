#!/usr/bin/env bash
# Demo: sets up, builds, and starts the updater headless on a demo installation in a fresh
# temporary directory, then shows what it did to the installation.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target updater patchtool >/dev/null

install_dir=$(mktemp -d /tmp/tesmarel-demo-XXXXXX)
cp dist/updater.config.xml "$install_dir/"
# Keep the demo's instance lock away from any updater the player may be running.
export XDG_RUNTIME_DIR="$install_dir/.run"
mkdir -p "$XDG_RUNTIME_DIR"

echo "== demo installation: $install_dir"
echo "== updater --dir $install_dir --ui headless   (its JSON Lines on stdout)"
build/updater --dir "$install_dir" --ui headless </dev/null
echo "== exit code $?"
echo "== the option file it created (zaduvav.option.xml):"
od -c "$install_dir/zaduvav.option.xml" | head -5

echo "== the same with the manual-mode switch; the notice box is answered with ok"
echo ok | build/updater --dir "$install_dir" --ui headless manualy
echo "== exit code $?"

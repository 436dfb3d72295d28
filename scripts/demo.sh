#!/usr/bin/env bash
# Demo: sets up and builds, makes a small game installation at revision 1200 and a patch server
# with two revisions (1201: a plain archive; 1202: an archive split into volumes that also merges
# new entries into the installed game pack), serves it with nginx on loopback, and runs the
# updater headless on the installation: it downloads, applies, starts the "game", and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target updater patchtool >/dev/null
. scripts/nginx.sh

demo=$(mktemp -d /tmp/tesmarel-demo-XXXXXX)
install_dir=$demo/install
server=$demo/server/patch
mkdir -p "$install_dir/release/patch" "$server" "$demo/work"

# ---- the installation: a few files, a game pack, and a "game" that says how it was started
echo "Tesmarel 1.0" >"$install_dir/release/readme.txt"
mkdir -p "$demo/work/pack/maps" "$demo/work/pack/text"
for i in 1 2 3; do echo "map $i, first edition" >"$demo/work/pack/maps/map$i.txt"; done
echo "hello" >"$demo/work/pack/text/greeting.txt"
build/patchtool pack create "$install_dir/release/data.pkq" "$demo/work/pack" >/dev/null
cat >"$install_dir/release/vy.exe" <<'GAME'
#!/bin/sh
echo "the game was started with: $*  (in $(pwd))" >>launched.txt
GAME
chmod +x "$install_dir/release/vy.exe"
printf 1200 >"$install_dir/updater.revision.txt"

# ---- the patch server
(
  cd "$demo/work"
  mkdir -p 1201/release && echo "Tesmarel 1.1: new readme" >1201/release/readme.txt
  echo "notes of 1201" >1201/notes.txt
  zip -q -r "$server/1201.zip" 1201
  mkdir -p source/maps 1202/release
  echo "map 2, second edition" >source/maps/map2.txt
  echo "map 4, new" >source/maps/map4.txt
  "$root/build/patchtool" pack create 1202/release/data.pkq source >/dev/null
  head -c 300000 /dev/urandom >1202/release/music.bin
  zip -q -r -s 64k "$server/1202.zip" 1202
)
volumes=$(ls "$server" | grep -c '^1202\.z[0-9]')
printf '1201.zip\n1202.z01_%02d\n1202.zip\n' "$volumes" >"$server/revisions_v2.txt"
: >"$server/prepare_revision_v2.txt"
start_nginx "$demo/server" "$demo/nginx"
sed "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" \
  dist/updater.config.xml >"$install_dir/updater.config.xml"

# Keep the demo's instance lock away from any updater the player may be running.
export XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$XDG_RUNTIME_DIR"

echo "== patch server: http://127.0.0.1:$NGINX_PORT/patch/  ($(ls "$server" | tr '\n' ' '))"
echo "== updater --dir $install_dir --ui headless, told on stdin to start the game when done"
echo "   (JSON Lines on stdout; the three-second pause at the start is the updater's own)"
echo startdirect | build/updater --dir "$install_dir" --ui headless
echo "== exit code $?"
echo "== revision now: $(cat "$install_dir/updater.revision.txt")"
echo "== the installation:"
(cd "$install_dir" && find . -path ./.run -prune -o -type f -print | sort)
echo "== the game pack's entries:"
build/patchtool list "$install_dir/release/data.pkq" --pack | cut -f1
echo "== $(cat "$install_dir/release/launched.txt")"
echo "== run it again: build/updater --dir $install_dir --ui headless </dev/null"

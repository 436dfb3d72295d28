#!/usr/bin/env bash
# Demo: sets up and builds, writes a small demo game (a few hundred files, two packs) at revisions
# 1200 to 1203 in a temporary directory, publishes 1200 as the base release (the whole game, for
# new installations), 1201 (split into volumes), 1202 (merged into the installed packs) and 1203
# (prepared) with `patchtool publish`, signed with a key of `patchtool
# keygen` whose public key the installation's configuration carries as ReleaseKey, serves them
# with nginx on loopback, and runs the updater on an installation of 1200 with the best front-end
# there is: the gtk window on a display, the console on a terminal, else headless (told to start
# the game when done, so the demo ends by itself). Then `updater --verify` checks the installation
# against its release index, and a copy with two files and a pack damaged, which `updater
# --repair` then restores from ranges of the patch archives. At the end it says where
# everything lies.
#
#   bash scripts/demo.sh               a new demo
#   bash scripts/demo.sh --again DIR   the updater once more on a fresh installation of 1200 of
#                                      the demo in DIR (its patch server served again)
#   --pe-game (with either)            the installed game is a Windows program, started through a
#                                      fake runner (the configuration's GameRunner) as Wine would
#   --installed (with either)          the installed packages instead of the build tree: their
#                                      patchtool publishes, tesmarel-updater-install lays the
#                                      installation out and its launcher runs the updater
# UPDATER_BUILD_DIR names the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${UPDATER_BUILD_DIR:-build}

demo=""
pe_game=0
installed=0
while [ $# -gt 0 ]; do
  case $1 in
    --again)
      [ -d "${2:-}/server/patch" ] || { echo "demo: --again takes the directory of an earlier demo" >&2; exit 2; }
      demo=$(realpath "$2")
      shift 2 ;;
    --pe-game) pe_game=1; shift ;;
    --installed) installed=1; shift ;;
    *) echo "demo: unknown option $1 (use --again DIR, --pe-game, --installed)" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
if [ "$installed" = 1 ]; then
  if ! patchtool=$(command -v patchtool) || ! command -v tesmarel-updater-install >/dev/null; then
    echo "demo: --installed needs the packages tesmarel-patchtool and tesmarel-updater installed" >&2
    exit 2
  fi
else
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target updater patchtool >/dev/null
  patchtool=$root/$build/patchtool
  updater=$root/$build/updater
fi
. scripts/nginx.sh

if [ -z "$demo" ]; then
  demo=$(mktemp -d /tmp/tesmarel-demo-XXXXXX)
  echo "== the demo game's trees for 1200 to 1203 in $demo/games"
  python3 scripts/demo_game.py "$demo"
  for revision in 1200 1201 1202 1203; do
    tree=$demo/games/$revision
    "$patchtool" pack create "$tree/release/data.pkq" "$demo/packsrc/$revision/data" >/dev/null
    "$patchtool" pack create "$tree/release/sound.pkq" "$demo/packsrc/$revision/sound" >/dev/null
    # The game itself: a stand-in that notes how the updater started it.
    cat >"$tree/release/vy.exe" <<'GAME'
#!/bin/sh
echo "the game was started with: $*  (in $(pwd))" >>launched.txt
GAME
    chmod +x "$tree/release/vy.exe"
    touch -d '2025-01-01 12:00' "$tree/release/vy.exe"  # the same in every revision
  done

  server=$demo/server/patch
  # Releases are signed: the installation's ReleaseKey takes only what this key signed.
  echo "== patchtool keygen --public-key keys/release.pub --secret-key keys/release.key"
  mkdir -p "$demo/keys"
  "$patchtool" keygen --public-key "$demo/keys/release.pub" --secret-key "$demo/keys/release.key"
  echo "== patchtool publish --base --new games/1200 --revision 1200 --server server/patch --sign keys/release.key"
  "$patchtool" publish --base --new "$demo/games/1200" --revision 1200 --server "$server" \
    --sign "$demo/keys/release.key"
  publish() {  # publish OLD NEW [OPTIONS...]
    local old=$1 new=$2
    shift 2
    echo "== patchtool publish --old games/$old --new games/$new --revision $new --server server/patch${*:+ $*}" \
      "--sign keys/release.key"
    "$patchtool" publish --old "$demo/games/$old" --new "$demo/games/$new" --revision "$new" --server "$server" "$@" \
      --sign "$demo/keys/release.key"
  }
  publish 1200 1201 --volume-size 256k
  publish 1201 1202
  publish 1202 1203 --prepare
  echo "== patchtool verify --server server/patch --public-key keys/release.pub"
  "$patchtool" verify --server "$server" --public-key "$demo/keys/release.pub"
fi

# ---- the installation: the game at 1200, the updater's settings, the skin when there is one
install_dir=$demo/install
rm -rf "$install_dir"
cp -a "$demo/games/1200" "$install_dir"
printf 1200 >"$install_dir/updater.revision.txt"
if [ "$installed" = 1 ]; then
  # As a game team would: the settings, the skin, the launcher and the desktop entry from the
  # package's template; the launcher runs the installed updater on this folder.
  echo "== tesmarel-updater-install --name \"Tesmarel demo\" install"
  tesmarel-updater-install --name "Tesmarel demo" "$install_dir" | sed 's/^/   /'
  updater=$install_dir/updater
else
  cp dist/updater.config.xml "$install_dir/"
  [ -f dist/zaduvav.skin.html ] && cp dist/zaduvav.skin.html "$install_dir/"
fi
start_nginx "$demo/server" "$demo/nginx"
sed -i "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" \
  "$install_dir/updater.config.xml"
# The publisher's public key (an earlier demo made without keys runs unsigned).
if [ -f "$demo/keys/release.pub" ]; then
  release_key=$(sed -n 2p "$demo/keys/release.pub")
  sed -i "s|</Updater>|\t<String Key=\"ReleaseKey\" Value=\"$release_key\" />\n</Updater>|" \
    "$install_dir/updater.config.xml"
fi
if [ "$pe_game" = 1 ]; then
  # The game becomes a Windows program (the signatures the updater tells one by) and a fake Wine
  # starts it, noting how; the patches never touch release/vy.exe.
  python3 -c 'import sys; b = bytearray(0x80); b[0:2] = b"MZ"; b[0x3C] = 0x40; b[0x40:0x44] = b"PE\0\0"
open(sys.argv[1], "wb").write(b)' "$install_dir/release/vy.exe"
  cat >"$demo/fake-wine" <<'RUNNER'
#!/bin/sh
echo "the fake runner ($0) started $1 with: ${*#"$1 "}  (in $(pwd))" >>launched.txt
RUNNER
  chmod +x "$demo/fake-wine"
  sed -i "s|</Updater>|\t<String Key=\"GameRunner\" Value=\"$demo/fake-wine\" />\n</Updater>|" \
    "$install_dir/updater.config.xml"
fi

# Keep the demo's instance lock away from any updater the player may be running.
export XDG_RUNTIME_DIR="$demo/run"
mkdir -p "$XDG_RUNTIME_DIR"

updater_help=$("$updater" --help 2>/dev/null || true)
if [ -n "${DISPLAY:-}" ] && [[ $updater_help == *gtk* ]]; then
  ui=gtk
elif [ -t 1 ]; then
  ui=console
else
  ui=headless
fi
echo "== patch server: http://127.0.0.1:$NGINX_PORT/patch/  ($(ls "$demo/server/patch" | tr '\n' ' '))"
status=0
if [ "$ui" = headless ]; then
  echo "== updater --dir $install_dir --ui headless, told on stdin to start the game when done"
  echo "   (its status lines below, every event in $demo/updater.jsonl; the three-second pause"
  echo "   at the start is the updater's own)"
  echo startdirect | "$updater" --dir "$install_dir" --ui headless >"$demo/updater.jsonl" || status=$?
  python3 - "$demo/updater.jsonl" <<'SHOW'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    event = json.loads(line)
    if event["ev"] == "var" and event["name"] == "status" and event["value"]:
        print("   status:", event["value"])
    elif event["ev"] in ("box", "launch", "exit"):
        print("  ", line.strip())
SHOW
else
  echo "== updater --dir $install_dir --ui $ui  (Start runs the game; close the updater to go on)"
  "$updater" --dir "$install_dir" --ui "$ui" || status=$?
fi

echo "== the updater ended with exit code $status; installed revision: $(cat "$install_dir/updater.revision.txt")"
echo "== installation: $(find "$install_dir" -type f | wc -l) files; its packs:"
for pack in data sound; do
  echo "   release/$pack.pkq: $("$patchtool" list "$install_dir/release/$pack.pkq" --pack | wc -l) entries"
done
prepared=$(cd "$install_dir" && ls 1203.* 2>/dev/null | tr '\n' ' ' || true)
[ -n "$prepared" ] && echo "   prepared revision 1203 fetched ahead: $prepared"

# ---- verify: the installation against the release index of its revision, then a damaged copy.
verify() {  # verify DIR [--repair]: updater --verify (or --repair) headless; prints its box and exit code
  local code=0
  "$updater" "${2:---verify}" --dir "$1" --ui headless </dev/null >"$demo/verify.jsonl" || code=$?
  python3 - "$demo/verify.jsonl" <<'SHOW'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    event = json.loads(line)
    if event["ev"] == "box":
        print("   " + event["text"].replace("\n", "\n   "))
SHOW
  echo "   exit code $code"
}
echo "== updater --verify --dir $install_dir --ui headless"
verify "$install_dir"
damaged=$demo/install-damaged
rm -rf "$damaged"
cp -a "$install_dir" "$damaged"
# The first two files the index of the installed revision names: one deleted, one cut short.
mapfile -t victims < <(awk '$1 == "file"' \
  "$demo/server/patch/$(cat "$install_dir/updater.revision.txt").index" | cut -d " " -f 5- | head -n 2)
rm "$damaged/${victims[0]}"
truncate -s 1 "$damaged/${victims[1]}"
rm "$damaged/release/sound.pkq"
echo "== a copy with ${victims[0]} deleted, ${victims[1]} cut to one byte and release/sound.pkq"
echo "   deleted: updater --verify --dir install-damaged"
verify "$damaged"
# ---- repair: only the damaged files' entries are read from the archives, in ranges.
log_lines=$(wc -l <"$damaged/updater.log" 2>/dev/null || echo 0)
echo "== updater --repair --dir install-damaged"
verify "$damaged" --repair
echo "   its requests for patch archives (from install-damaged/updater.log):"
tail -n +"$((log_lines + 1))" "$damaged/updater.log" | grep -o 'GET [^ ]*\.z[^ ]* (Range: [^)]*): status [0-9]*, [0-9]* bytes' |
  sed -e 's|GET http://[^/]*/patch/|   |'
echo "== updater --verify --dir install-damaged, after the repair"
verify "$damaged"
if [ -f "$install_dir/release/launched.txt" ]; then
  echo "== $(tail -n 1 "$install_dir/release/launched.txt")"
fi
cat <<WHERE
== where everything lies, in $demo:
   games/1200 ... games/1203   the game's trees (their packs made from packsrc/)
   server/patch                the patch server: the two lists, the patch files and the signed
                               release manifest (release.manifest, release.manifest.minisig)
   keys                        the release key pair (release.pub's key is the installation's
                               ReleaseKey; release.key signs)
   install                     the installation, brought from 1200 to $(cat "$install_dir/updater.revision.txt")
   install-damaged             a copy with two files and a pack damaged, then repaired by
                               updater --repair (its updater.log holds the range requests)
   nginx                       nginx's configuration and logs (nginx stops with this script)
WHERE
[ "$pe_game" = 1 ] && echo "   fake-wine                   the runner that started the Windows game stand-in"
[ "$installed" = 1 ] && echo "   install/updater             the launcher of the installed updater; install/tesmarel-updater.desktop starts it"
cat <<AGAIN
== run it again: bash scripts/demo.sh --again $demo$([ "$pe_game" = 1 ] && echo " --pe-game")$([ "$installed" = 1 ] && echo " --installed")
   (a new installation of 1200, the same patch server), or a new demo: bash scripts/demo.sh
AGAIN
exit "$status"

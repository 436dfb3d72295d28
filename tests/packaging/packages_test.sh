#!/usr/bin/env bash
# The Debian packages end to end: builds them from a copy of the tree (dpkg-buildpackage, a
# Release build with Debian's flags), checks them with lintian, installs them with apt as a user
# would, runs what they hold (patchtool --help, the manual pages, the bash completion, the install
# script and its desktop entry, the demo on the installed programs) and removes them again.
# Needs root and the tooling of scripts/setup.sh; exits 77 (skipped) without them.
#
#   packages_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
packages=(tesmarel-patchtool tesmarel-updater)

skip() {
  echo "packages_test: skipped: $*"
  exit 77
}
fail() {
  echo "packages_test: FAILED: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || skip "installing packages needs root"
for tool in dpkg-buildpackage dh lintian desktop-file-validate man apt-get rsvg-convert; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/setup.sh installs it)"
done
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package is installed already; this test installs and removes it (apt-get purge $package)"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmarel-packages-XXXXXX")
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== dpkg-buildpackage -us -uc -b, in a copy of the tree"
mkdir "$work/src"
tar -C "$source_dir" -c --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
  --exclude=./debian/tmp --exclude=./debian/.debhelper --exclude=./debian/tesmarel-patchtool \
  --exclude=./debian/tesmarel-updater . |
  tar -x -C "$work/src"
started=$SECONDS
if ! (cd "$work/src" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}" \
        dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
  tail -n 60 "$work/build.log"
  fail "dpkg-buildpackage"
fi
echo "   built in $((SECONDS - started)) s: $(cd "$work" && ls ./*.deb | tr '\n' ' ')"
debs=()
for package in "${packages[@]}"; do
  deb=$(ls "$work/${package}"_*.deb)
  debs+=("$deb")
  echo "   $package holds:"
  dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's/^\./     /'
done

echo "== lintian"
lintian --fail-on error "${debs[@]}" || fail "lintian reports an error"

echo "== apt-get install ${debs[*]##*/}"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null

echo "== the installed programs"
patchtool --help | grep -q 'patchtool(1)' || fail "patchtool --help does not point to its manual page"
/usr/lib/tesmarel-updater/updater --help | grep -q 'updater(1)' ||
  fail "updater --help does not point to its manual page"
for page in patchtool updater tesmarel-updater-install; do
  for how in "$page" "-l /usr/share/man/man1/$page.1.gz"; do
    # shellcheck disable=SC2086  # "-l FILE" is two words
    MANWIDTH=80 man --warnings $how >"$work/page.txt" 2>"$work/page.err" || fail "man $how"
    [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "man $how warns"; }
    for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
      grep -q "^$section" "$work/page.txt" || fail "man $how has no $section section"
    done
  done
done
echo "   man: patchtool, updater and tesmarel-updater-install read without warnings"

completions() {  # completions WORD...: what bash completes for the last word
  bash -c 'source /usr/share/bash-completion/completions/patchtool
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _patchtool; echo "${COMPREPLY[*]}"' _ "$@"
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086  # the words of the command line
  got=$(completions $words "")
  [ "$got" = "$expected" ] || fail "completion of '$words ': got '$got', expected '$expected'"
done <<'CASES'
patchtool|list test extract pack fetch publish promote keygen sign verify --help
patchtool pack|create merge
CASES
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  got=$(completions $words)
  [ "$got" = "$expected" ] || fail "completion of '$words': got '$got', expected '$expected'"
done <<'CASES'
patchtool pu|publish
patchtool publish --pre|--prepare
patchtool fetch --|--resume --help
patchtool sign --se|--server --secret-key
patchtool verify --server d --pub|--public-key
CASES
echo "   bash completion: commands and options"

echo "== tesmarel-updater-install"
game="$work/game folder \$HOME \"%u\""
tesmarel-updater-install --name 'Tesmarel "Night" \ 100%' "$game" >/dev/null
for file in updater updater.config.xml zaduvav.skin.html tesmarel-updater.svg tesmarel-updater.desktop; do
  [ -f "$game/$file" ] || fail "the install script wrote no $file"
done
desktop-file-validate "$game/tesmarel-updater.desktop" || fail "desktop-file-validate"
grep -qxF 'Name=Tesmarel "Night" \\ 100%' "$game/tesmarel-updater.desktop" ||
  fail "the desktop entry does not carry the game's name"
# The launcher runs the installed updater on its own folder, wherever it is started from.
(cd / && "$game/updater" --version) | grep -q '^updater ' || fail "the launcher does not run the updater"
echo '<Updater/>' >"$game/updater.config.xml"
tesmarel-updater-install "$game" >/dev/null
grep -qx '<Updater/>' "$game/updater.config.xml" || fail "running it again replaced the folder's configuration"
other="$work/other"
mkdir "$other"
echo 'an updater copied by hand' >"$other/updater"
if tesmarel-updater-install "$other" 2>/dev/null; then fail "it replaced an updater that is not its launcher"; fi
grep -q 'copied by hand' "$other/updater" || fail "a refused run changed DIR/updater"
[ "$(ls -A "$other")" = updater ] || fail "a refused run wrote into DIR: $(ls -A "$other")"
echo "   laid out, desktop entry valid, the folder's own configuration kept, a foreign updater refused"

echo "== bash scripts/demo.sh --installed"
UPDATER_NO_PAUSES=1 bash "$source_dir/scripts/demo.sh" --installed </dev/null >"$work/demo.txt" 2>&1 &&
  demo_status=0 || demo_status=$?
demo=$(sed -n 's/^== where everything lies, in \(.*\):$/\1/p' "$work/demo.txt")
[ -z "$demo" ] || trap 'cleanup; rm -rf "$demo"' EXIT
sed 's/^/   /' "$work/demo.txt"
[ "$demo_status" = 0 ] || fail "the demo on the installed packages ended with $demo_status"
grep -q 'installed revision: 1202$' "$work/demo.txt" || fail "the demo's update did not complete"
desktop-file-validate "$demo/install/tesmarel-updater.desktop" || fail "the demo's desktop entry"

echo "== apt-get purge ${packages[*]}"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null
installed=0
for path in /usr/bin/patchtool /usr/bin/tesmarel-updater-install /usr/lib/tesmarel-updater \
            /usr/share/tesmarel-updater; do
  [ ! -e "$path" ] || fail "$path is still there after the packages were removed"
done
echo "packages_test: passed"

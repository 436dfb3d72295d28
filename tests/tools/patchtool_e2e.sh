#!/usr/bin/env bash
# End-to-end test of patchtool against Info-ZIP zip/unzip and 7-Zip: listing, testing and
# extracting their archives (deflated, stored, enciphered, split), making and merging packs, and
# the failure reports. Usage: patchtool_e2e.sh PATCHTOOL PACK_PASSWORD_FILE
set -uo pipefail

tool=$(realpath "$1")
password_file=$(realpath "$2")
work=$(mktemp -d /tmp/patchtool-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...: the command must succeed
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# exits CODE CMD...: runs CMD (stdout to out.txt, stderr to err.txt) and tests its exit status.
exits() {
  local want=$1; shift
  "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" -eq "$want" ] || { echo "  exit $got, wanted $want: $*"; cat err.txt; return 1; }
}
one_error_line() {  # stderr holds exactly one line, mentioning every argument
  [ "$(wc -l <err.txt)" -eq 1 ] || { echo "  stderr:"; cat err.txt; return 1; }
  for word in "$@"; do grep -qF -- "$word" err.txt || { echo "  stderr lacks '$word':"; cat err.txt; return 1; }; done
}
flip_byte() {  # flip_byte FILE OFFSET: inverts one byte (writing a fixed value might change nothing)
  python3 -c "
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))" "$1" "$2"
}
same_tree() { diff -r "$1" "$2" >/dev/null || { diff -r "$1" "$2" | head -5; return 1; }; }

# ---- the source tree: text, random, empty, deep, spaces, letter case, UTF-8, an empty folder
mkdir -p src/text src/bin src/deep/a/b/c src/upper src/utf8 src/emptydir
python3 - <<'EOF'
import random
rng = random.Random(7)
words = "alpha beta gamma delta quest item sword map level".split()
open("src/text/readme.txt", "w").write("\n".join(" ".join(rng.choices(words, k=12)) for _ in range(4000)))
open("src/bin/random.bin", "wb").write(rng.randbytes(300000))
open("src/deep/a/b/c/file with spaces.txt", "w").write("spaces\n" * 100)
open("src/upper/MiXeD.TXT", "w").write("mixed case name\n")
open("src/utf8/caf\u00e9.txt", "w").write("utf-8 name\n")
open("src/empty.txt", "w").close()
EOF
entries=$(find src | wc -l)        # Info-ZIP stores the directories too
files=$(find src -type f | wc -l)

# ---- Info-ZIP and 7-Zip archives of the tree
printf 'secret' >secret.pw
printf 'wrong!' >wrong.pw
zip -r -q deflated.zip src
zip -r -q -0 stored.zip src
zip -r -q -P secret enc.zip src
zip -r -q -0 -P secret enc0.zip src
zip -r -q -s 64k split.zip src
7z a -tzip -psecret -mem=ZipCrypto z7.zip src >/dev/null
check "zip -s 64k made volumes" test -f split.z01 -a -f split.z02
check "7z accepts the split archive" exits 0 7z t split.zip

# CRC and size of every file, as list prints them.
python3 - >expected_list.txt <<'EOF'
import os, zlib
for root, dirs, names in os.walk("src"):
    for n in names:
        p = os.path.join(root, n)
        data = open(p, "rb").read()
        print("%s\t%d\t%08x" % (p, len(data), zlib.crc32(data)))
EOF
sort expected_list.txt -o expected_list.txt

for archive in deflated.zip stored.zip enc.zip enc0.zip split.zip z7.zip; do
  options=()
  case $archive in enc*|z7*) options=(--password-file secret.pw) ;; esac
  z7_entries=$entries
  [ "$archive" = z7.zip ] && z7_entries=$(7z l -slt z7.zip | grep -c '^Path = src')
  check "list $archive" exits 0 "$tool" list "$archive" "${options[@]}"
  check "list $archive: one line per entry" test "$(wc -l <out.txt)" -eq "$z7_entries"
  check "list $archive: sizes and CRCs of the files" \
    bash -c "grep -v $'/\t' out.txt | awk -F'\t' '{ print \$1 \"\t\" \$4 \"\t\" \$5 }' | sort | diff - expected_list.txt"
  check "test $archive" exits 0 "$tool" test "$archive" "${options[@]}"
  check "test $archive: every entry OK" test "$(grep -c '^OK ' out.txt)" -eq "$z7_entries"
  check "test $archive: summary" grep -q "^$archive: $z7_entries entries OK$" out.txt
  check "extract $archive" exits 0 "$tool" extract "$archive" "x_$archive" "${options[@]}"
  check "extract $archive: tree equals the source" same_tree src "x_$archive/src"
done
check "stored.zip lists stored methods" bash -c "'$tool' list stored.zip | grep -q $'\tstored\t'"
check "deflated.zip lists deflate" bash -c "'$tool' list deflated.zip | grep -q $'\tdeflate\t'"

# ---- failures of reading
check "enciphered without a password: test fails" exits 1 "$tool" test enc.zip
check "  and says why" grep -q "enciphered: give --pack or --password-file" out.txt
check "enciphered without a password: extract fails" exits 1 "$tool" extract enc.zip x_nopw
check "  with one line naming the archive" one_error_line "enc.zip" "enciphered"
check "wrong password: test fails" exits 1 "$tool" test enc.zip --password-file wrong.pw
check "  with FAILED lines" grep -q '^FAILED src/bin/random.bin' out.txt
check "  and one summary line" one_error_line "enc.zip" "entries failed"

cp deflated.zip corrupt.zip
offset=$(python3 -c "
import struct, zipfile
i = zipfile.ZipFile('corrupt.zip').getinfo('src/bin/random.bin')
name_length, extra_length = struct.unpack_from('<HH', open('corrupt.zip', 'rb').read(), i.header_offset + 26)
print(i.header_offset + 30 + name_length + extra_length + i.compress_size // 2)")
flip_byte corrupt.zip "$offset"
check "damaged data: test fails" exits 1 "$tool" test corrupt.zip
check "  naming the damaged entry" grep -q '^FAILED src/bin/random.bin: ' out.txt
check "  and passing the others" test "$(grep -c '^OK ' out.txt)" -eq $((entries - 1))
check "  with one line on stderr" one_error_line "corrupt.zip" "1 of $entries entries failed"
check "damaged data: extract fails" exits 1 "$tool" extract corrupt.zip x_corrupt
check "  with one line naming the entry and the cause" one_error_line "corrupt.zip" "src/bin/random.bin" "CRC"

check "missing archive fails" exits 1 "$tool" list nothere.zip
check "  with one line and the system's text" one_error_line "nothere.zip" "No such file or directory"
echo "not an archive" >plain.txt
check "a file that is no archive fails" exits 1 "$tool" test plain.txt
check "  with one line" one_error_line "plain.txt" "no end record"
mkdir -p splitmissing && cp split.z02 split.zip splitmissing/
check "a split archive missing a volume fails" exits 1 "$tool" extract splitmissing/split.zip x_splitmissing
check "  with one line naming the volume" one_error_line "split.z01"

# Info-ZIP stores "../name" as given: extraction must refuse it and write nothing outside.
mkdir -p trav/inner && echo evil >trav/evil.txt
(cd trav/inner && zip -q ../../traversal.zip ../evil.txt)
check "the traversal archive holds ../evil.txt" bash -c "unzip -Z1 traversal.zip | grep -qx '../evil.txt'"
mkdir -p deep/target
check "extracting ../evil.txt fails" exits 1 "$tool" extract traversal.zip deep/target
check "  with one line naming the entry" one_error_line "traversal.zip" "../evil.txt"
check "  and writes nothing outside" test ! -e deep/evil.txt

# ---- usage
check "no arguments: usage, exit 2" exits 2 "$tool"
check "  usage on stderr" grep -q '^usage: patchtool' err.txt
check "--help: exit 0" exits 0 "$tool" --help
check "  usage on stdout" grep -q 'pack merge PACK SOURCE' out.txt
check "unknown command" exits 2 "$tool" frobnicate
check "list without archive" exits 2 "$tool" list
check "list with two archives" exits 2 "$tool" list a.zip b.zip
check "unknown option" exits 2 "$tool" test deflated.zip --verbose
check "pack create takes no --pack" exits 2 "$tool" pack create p.pkq src --pack
check "pack alone" exits 2 "$tool" pack
check "--pack with --password-file" exits 2 "$tool" list p.pkq --pack --password-file secret.pw

# ---- packs: files only (no folder entries)
rmdir src/emptydir
pw=$(cat "$password_file")
peers_accept() {  # every entry's data checks with the pack password (names are enciphered)
  unzip -t -P "$pw" "$1" >peer.txt 2>&1 && grep -q "No errors detected" peer.txt &&
    7z t -p"$pw" "$1" >peer.txt 2>&1 && grep -q "Everything is Ok" peer.txt
}
check "pack create" exits 0 "$tool" pack create p.pkq src
check "  reports the file count" grep -q "^p.pkq: $files files packed$" out.txt
check "  unzip and 7z accept every entry with the pack password" peers_accept p.pkq
check "  unzip fails without the password" bash -c "! unzip -t -P wrong p.pkq >/dev/null 2>&1"
check "list --pack: the relative file names, sorted" \
  bash -c "diff <('$tool' list p.pkq --pack | cut -f1) <(cd src && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
check "list without --pack reads p.pkq as a pack by its name" bash -c "diff <('$tool' list p.pkq) <('$tool' list p.pkq --pack)"
cp p.pkq p.bin
check "  under another name its names stay enciphered without --pack" bash -c "! '$tool' list p.bin | grep -q 'readme.txt'"
rm p.bin
check "pack create leaves out the pack it writes" exits 0 "$tool" pack create src/self.pkq src
check "  so the pack lists the tree's files only" bash -c "'$tool' list src/self.pkq --pack | cut -f1 | diff - <(cd src && find . -type f ! -name self.pkq | sed 's|^\./||' | LC_ALL=C sort)"
rm src/self.pkq
check "pack create of a missing folder fails" exits 1 "$tool" pack create nothing.pkq no-such-folder
check "  with one line, leaving no pack" bash -c "one_error_line nothing.pkq no-such-folder 2>/dev/null; test ! -e nothing.pkq"
check "test --pack" exits 0 "$tool" test p.pkq --pack
check "extract --pack" exits 0 "$tool" extract p.pkq x_pack --pack
check "  tree equals the source" same_tree src x_pack

# The replacement: one changed file, one in other letter case, one new.
mkdir -p upd/text upd/UPPER upd/new
echo "changed text" >upd/text/readme.txt
echo "replaced through another case" >upd/UPPER/mixed.txt
head -c 70000 /dev/urandom >upd/new/new.bin
check "pack create of the source" exits 0 "$tool" pack create s.pkq upd
cp p.pkq m.pkq
check "pack merge" exits 0 "$tool" pack merge m.pkq s.pkq
check "  reports the merged count" grep -q "^m.pkq: 3 entries merged from s.pkq$" out.txt
check "  leaves no .backup or .copying" test ! -e m.pkq.backup -a ! -e m.pkq.copying
check "  merged pack passes unzip and 7z" peers_accept m.pkq
cp -r src expected && rm -r expected/upper && cp -r upd/. expected/
check "  extracts to the source tree with the replacements" \
  bash -c "'$tool' extract m.pkq x_merged --pack && diff -r expected x_merged >/dev/null"
check "  kept entries first, then the new ones in source order" \
  bash -c "diff <('$tool' list m.pkq --pack | cut -f1) <( (cd src && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
            grep -vx -e text/readme.txt -e upper/MiXeD.TXT); printf 'UPPER/mixed.txt\nnew/new.bin\ntext/readme.txt\n')"

cp p.pkq k.pkq && echo "older original" >k.pkq.backup
check "merge with an older backup" exits 0 "$tool" pack merge k.pkq s.pkq
check "  leaves that backup alone" test "$(cat k.pkq.backup)" = "older original"

mkdir -p emptysrc/only/dirs
check "pack create of a tree without files" exits 0 "$tool" pack create e.pkq emptysrc
cp p.pkq u.pkq
check "merge of a source without files" exits 0 "$tool" pack merge u.pkq e.pkq
check "  leaves the pack byte for byte" cmp -s p.pkq u.pkq
check "  makes no backup" test ! -e u.pkq.backup

check "merge from a missing source fails" exits 1 "$tool" pack merge u.pkq none.pkq
check "  with one line naming it" one_error_line "u.pkq" "none.pkq" "No such file or directory"
check "  pack untouched" cmp -s p.pkq u.pkq

cp s.pkq bad.pkq
# The name and extra lengths come from the local header: zipfile cuts enciphered names at a zero byte.
offset=$(python3 -c "
import struct, zipfile
z = zipfile.ZipFile('bad.pkq'); i = max(z.infolist(), key=lambda i: i.compress_size)
raw = open('bad.pkq', 'rb').read()
name_length, extra_length = struct.unpack_from('<HH', raw, i.header_offset + 26)
print(i.header_offset + 30 + name_length + extra_length + 12 + (i.compress_size - 12) // 2)")
flip_byte bad.pkq "$offset"
cp p.pkq f.pkq
check "merge of a damaged source fails" exits 1 "$tool" pack merge f.pkq bad.pkq
check "  with one line naming the source and keeping the backup" one_error_line "f.pkq" "bad.pkq" "f.pkq.backup"
check "  the pack before is the backup" cmp -s p.pkq f.pkq.backup
check "  the pack still passes unzip and 7z" peers_accept f.pkq
check "  and holds every file once" test "$("$tool" list f.pkq --pack | wc -l)" -eq "$files"
check "  no .copying left" test ! -e f.pkq.copying

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

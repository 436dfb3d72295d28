#!/usr/bin/env bash
# Update-run benchmark: the real updater (headless, fixed pauses off) bringing an installation
# from revision 1200 to 1204 from nginx on loopback: about 1 GiB of patches (1201: a zip; 1202: a
# zip split into 100 MB volumes; 1203: a zip that also brings a source pack merged into the
# installed pack; 1204: a zip), against the peer tools doing the same work in the same run:
# `curl -s -o` of every file, `unzip -o -q` of each archive (`7z x` for the split one) and
# `patchtool pack merge` of the source pack. Medians of RUNS runs, peak RSS; the two
# installations must end equal. Also the same run signed (the served release signed with
# `patchtool sign`, the installation's ReleaseKey set: the manifest checked, every file hashed),
# against the unsigned run, and the updater's fixed pauses, timed apart (once).
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

bench_init update_run
UPDATER=$(realpath "${UPDATER:-../build/updater}")
base=out/update
served=$base/served/patch
revisions="1201 1202 1203 1204"

# ---- made once: the installed pack, four revisions of ~430 MiB of files each (60% text, so each
# zip is about 250 MB), the source pack; then the served archives and lists (ZIP_OPTIONS: extra
# options of every `zip -r`; the archives are made again when they change).
if [ ! -f $base/data.done ]; then
  update_revisions $base 1000 300 600 430
  touch $base/data.done
fi
zip_options=${ZIP_OPTIONS:-}
if [ "$(cat $base/zips.done 2>/dev/null || echo none)" != "options:$zip_options" ]; then
  rm -f $base/zips.done
  # shellcheck disable=SC2086
  serve_revisions $base 100m $zip_options
  echo "options:$zip_options" >$base/zips.done
fi
# The release is signed anew each time (a fresh expiry); the unsigned runs never ask for it.
if [ ! -f $base/keys/release.pub ]; then
  mkdir -p $base/keys
  "$PATCHTOOL" keygen --public-key $base/keys/release.pub --secret-key $base/keys/release.key >/dev/null
fi
"$PATCHTOOL" sign --server $served --secret-key $base/keys/release.key >/dev/null
patch_files=$(cd $served && ls | grep -v '^release\.manifest')
patch_bytes=$(cd $served && cat $patch_files | wc -c)
echo "served: $(echo $patch_files | tr '\n' ' ')($patch_bytes bytes)"

start_nginx $base/served out/nginx-update
url="http://127.0.0.1:$NGINX_PORT/patch"
sed "s|http://patch.tesmarel.example/tesmarel/|$url/|" ../dist/updater.config.en.xml \
  >$base/pristine/updater.config.xml
rm -rf $base/pristine_signed
cp -a $base/pristine $base/pristine_signed
sed -i "s|</Updater>|<String Key=\"ReleaseKey\" Value=\"$(sed -n 2p $base/keys/release.pub)\" />\n</Updater>|" \
  $base/pristine_signed/updater.config.xml
export XDG_RUNTIME_DIR=$PWD/$base/run
mkdir -p "$XDG_RUNTIME_DIR"

reset() { rm -rf "$1"; cp -a "${2:-$base/pristine}" "$1"; }
# The peer tools write straight into the installation: each revision's top folder is a link to it.
baseline_links() {
  rm -rf $base/unzip_work && mkdir -p $base/unzip_work
  for r in $revisions; do ln -s ../baseline $base/unzip_work/$r; done
}
export base url revisions

fetch_all() {
  mkdir -p "$base/dl"
  for f in revisions_v2.txt prepare_revision_v2.txt $patch_files; do
    curl -s -f -o "$base/dl/$f" "$url/$f"
  done
}
unzip_all() {
  cd "$base/unzip_work"
  unzip -o -q ../dl/1201.zip
  # UnZip cannot read volumes and 7-Zip does not write through the link: beside, then linked in.
  7z x -y -bd -o../split ../dl/1202.zip >/dev/null
  cp -rl --remove-destination ../split/1202/. ../baseline/
  unzip -o -q ../dl/1203.zip -x 1203/release/data.pkq
  unzip -o -q ../dl/1203.zip 1203/release/data.pkq -d ../source
  unzip -o -q ../dl/1204.zip
  printf 1204 >../baseline/updater.revision.txt
}
export patch_files
export -f fetch_all unzip_all

# The updater's event stream of the latest run.
updater_log=out/update_run.events
check_updated() {  # check_updated EVENTS [INSTALLATION]
  if [ "$(cat "${2:-$base/updated}"/updater.revision.txt)" != 1204 ] || ! grep -q '"ev":"exit","code":0' "$1"; then
    echo "bench: the updater did not reach revision 1204; its events:" >&2
    tail -n 30 "$1" >&2
    exit 1
  fi
}

for run in $(seq "$RUNS"); do
  reset $base/updated; reset $base/baseline; baseline_links
  rm -rf $base/dl $base/source $base/split; sync; warm $served/*
  : >$updater_log
  BENCH_LOG=$updater_log run_timed updater env UPDATER_NO_PAUSES=1 "$UPDATER" --ui headless \
    --dir $base/updated </dev/null || { tail -n 30 $updater_log >&2; exit 1; }
  check_updated $updater_log
  sync
  reset $base/signed $base/pristine_signed; sync; warm $served/*
  : >$updater_log
  BENCH_LOG=$updater_log run_timed updater_signed env UPDATER_NO_PAUSES=1 "$UPDATER" --ui headless \
    --dir $base/signed </dev/null || { tail -n 30 $updater_log >&2; exit 1; }
  check_updated $updater_log $base/signed
  sync
  run_timed curl bash -c fetch_all
  sync
  run_timed unzip bash -c unzip_all
  sync
  run_timed merge "$PATCHTOOL" pack merge $base/baseline/release/data.pkq $base/source/1203/release/data.pkq
  sync
  echo "run $run done"
done
# The fixed pauses of the update run, apart: once more with them kept.
reset $base/updated
: >$updater_log
BENCH_LOG=$updater_log run_timed updater_pauses "$UPDATER" --ui headless --dir $base/updated </dev/null ||
  { tail -n 30 $updater_log >&2; exit 1; }
check_updated $updater_log

# ---- the two installations must be equal: files byte for byte (beside the downloaded patch
# files and lists, and the option file and the run log the updater creates), the pack entry for
# entry.
unexpected=$(diff -r -q -x data.pkq -x zaduvav.option.xml -x updater.log -x 'revisions_v2.txt' -x 'prepare_revision_v2.txt' \
  -x '120[1-4].zip' -x '1202.z[0-9][0-9]' $base/updated $base/baseline || true)
[ -z "$unexpected" ] || { echo "bench: the installations differ:" >&2; echo "$unexpected" | head -20 >&2; exit 1; }
cmp <("$PATCHTOOL" list $base/updated/release/data.pkq --pack) \
  <("$PATCHTOOL" list $base/baseline/release/data.pkq --pack) ||
  { echo "bench: the merged packs differ" >&2; exit 1; }
left=$(cd $base/updated && find . \( -iname '*.backup*' -o -iname '*.arrange*' -o -iname '*.copying*' -o -iname '*.source*' \) -print)
[ -z "$left" ] || { echo "bench: staging files left: $left" >&2; exit 1; }

# ---- the fixed pauses, apart: a run with nothing to do, with them and without.
run_timed noop_pauses "$UPDATER" --ui headless --dir $base/updated </dev/null
run_timed noop env UPDATER_NO_PAUSES=1 "$UPDATER" --ui headless --dir $base/updated </dev/null

updater_s=$(median_of updater 2); curl_s=$(median_of curl 2); unzip_s=$(median_of unzip 2); merge_s=$(median_of merge 2)
baseline=$(awk -v a="$curl_s" -v b="$unzip_s" -v c="$merge_s" 'BEGIN { printf "%.3f", a + b + c }')
printf '%-15s %10s %12s %14s\n' step seconds cpu_seconds peak_RSS_KiB
for step in updater updater_signed curl unzip merge updater_pauses noop_pauses noop; do
  printf '%-15s %10s %12s %14s\n' $step "$(median_of $step 2)" "$(median_of $step 4)" "$(max_of $step 3)"
done
printf '%-15s %10s\n' peer_total "$baseline"
echo "updater: $(rate "$patch_bytes" "$updater_s") MB/s of patches; peers: $(rate "$patch_bytes" "$baseline") MB/s"
echo "fixed pauses of the update run (one run with them - the median without): $(awk -v a="$(median_of updater_pauses 2)" -v b="$updater_s" 'BEGIN { printf "%.3f", a - b }') s"
echo "fixed pauses of a run with nothing to do: $(awk -v a="$(median_of noop_pauses 2)" -v b="$(median_of noop 2)" 'BEGIN { printf "%.3f", a - b }') s"
summary "updater / (curl + unzip + merge) time" "$(ratio "$updater_s" "$baseline")" "<= 0.35"
summary "signed / unsigned update run time" "$(ratio "$(median_of updater_signed 2)" "$updater_s")" "<= 1.1"
rss_summary updater updater updater_signed updater_pauses noop_pauses noop
rss_summary patchtool merge
print_load

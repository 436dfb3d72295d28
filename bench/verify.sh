#!/usr/bin/env bash
# Verify benchmark: `updater --verify` (headless, fixed pauses off) of an installation of the
# bench tree (out/data: 2000 files, 1 GiB), its release index served by nginx on loopback
# (published once with `patchtool publish --base`), against `sha256sum` over the same files in
# the same run, alternating, warm page cache. Medians of RUNS runs, peak RSS, the throughput
# ratio. TOTAL_MIB and FILES make a smaller tree (when the disk is short).
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

bench_init verify
UPDATER=$(realpath "${UPDATER:-../build/updater}")
base=out/verify
total_mib=${TOTAL_MIB:-1024}
files=${FILES:-2000}

# ---- made once: the tree, the base release of it, the installation (hard links to the tree).
base_release $base "$files" "$total_mib"
if [ ! -d $base/install ]; then
  cp -al $base/tree $base/install
  printf 1 >$base/install/updater.revision.txt
fi
start_nginx $base/served out/nginx-verify
sed "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" ../dist/updater.config.en.xml \
  >$base/install/updater.config.xml
bytes=$(cd $base/tree && find . -type f -print0 | du -cb --files0-from=- | tail -n 1 | cut -f 1)
count=$(cd $base/tree && find . -type f | wc -l)
echo "tree: $count files, $bytes bytes"

sha_all() { cd "$1" && find data -type f -print0 | xargs -0 sha256sum >/dev/null; }
export -f sha_all
events=out/verify.events
for run in $(seq "$RUNS"); do
  warm $(find $base/install/data -type f)
  : >$events
  BENCH_LOG=$events run_timed verify env UPDATER_NO_PAUSES=1 "$UPDATER" --verify --ui headless --dir $base/install \
    </dev/null || { tail -n 20 $events >&2; exit 1; }
  grep -q "All $count files of the installation are intact" $events ||
    { echo "bench: verify did not find the installation intact:" >&2; tail -n 20 $events >&2; exit 1; }
  run_timed sha256sum bash -c "sha_all $base/install"
  echo "run $run done"
done

verify_s=$(median_of verify 2); sha_s=$(median_of sha256sum 2)
printf '%-10s %10s %12s %10s %14s\n' step seconds cpu_seconds MB/s peak_RSS_KiB
for step in verify sha256sum; do
  printf '%-10s %10s %12s %10s %14s\n' $step "$(median_of $step 2)" "$(median_of $step 4)" \
    "$(rate "$bytes" "$(median_of $step 2)")" "$(max_of $step 3)"
done
summary "verify / sha256sum throughput" "$(ratio "$sha_s" "$verify_s")" ">= 0.9"
rss_summary updater verify
print_load

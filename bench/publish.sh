#!/usr/bin/env bash
# Publishing benchmark: `patchtool publish --base` of the generated tree (the whole tree in one
# archive, read back and checked, and its release index) against `zip -r -q` of the same tree at
# zip's default level, alternating in the same run; medians of RUNS runs, warm page cache, peak
# RSS, and the archives' sizes.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init publish

[ -d out/data ] || python3 make_data.py out
bytes=$(find out/data -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "tree: $(find out/data -type f | wc -l) files, $bytes bytes"

for run in $(seq "$RUNS"); do
  rm -f out/publish_zip.zip; sync; warm $(find out/data -type f)
  run_timed zip sh -c 'cd out && exec zip -r -q publish_zip.zip data'
  rm -rf out/publish_server; mkdir -p out/publish_server; sync; warm $(find out/data -type f)
  run_timed publish "$PATCHTOOL" publish --base --new out/data --revision 1 --server out/publish_server
  echo "run $run done"
done

zip_bytes=$(stat -c %s out/publish_zip.zip)
ours_bytes=$(stat -c %s out/publish_server/1.zip)
unzip -t -q out/publish_server/1.zip >/dev/null || { echo "bench: unzip -t fails on the published archive" >&2; exit 1; }

printf '%-10s %10s %10s %12s %14s\n' tool seconds MB/s peak_RSS_KiB archive_bytes
printf '%-10s %10s %10s %12s %14s\n' zip "$(median_of zip 2)" "$(rate "$bytes" "$(median_of zip 2)")" "$(max_of zip 3)" "$zip_bytes"
printf '%-10s %10s %10s %12s %14s\n' publish "$(median_of publish 2)" "$(rate "$bytes" "$(median_of publish 2)")" "$(max_of publish 3)" "$ours_bytes"
summary "publish / zip time" "$(ratio "$(median_of publish 2)" "$(median_of zip 2)")" "<= 0.3"
summary "publish / zip archive size" "$(ratio "$ours_bytes" "$zip_bytes")" "<= 1.005"
rss_summary patchtool publish
print_load

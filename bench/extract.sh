#!/usr/bin/env bash
# Extraction benchmark: `unzip -o -q` and `7z x` against `patchtool extract` on one Info-ZIP
# archive of the generated tree; medians of RUNS runs with a warm page cache, peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init extract

[ -d out/data ] || python3 make_data.py out
[ -f out/data.zip ] || (cd out && zip -r -q data.zip data)
bytes=$(find out/data -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find out/data -type f | wc -l)
echo "tree: $files files, $bytes bytes; archive: $(stat -c %s out/data.zip) bytes"

fresh() { rm -rf "$1"; mkdir -p "$1"; sync; warm out/data.zip; }
for run in $(seq "$RUNS"); do
  fresh out/x_unzip;     run_timed unzip unzip -o -q out/data.zip -d out/x_unzip
  fresh out/x_7z;        run_timed 7z 7z x -y -bd -oout/x_7z out/data.zip
  fresh out/x_patchtool; run_timed patchtool "$PATCHTOOL" extract out/data.zip out/x_patchtool
  echo "run $run done"
done

# The timed output must be right: every tree equals the source byte for byte.
for x in x_unzip x_7z x_patchtool; do
  diff -r out/data "out/$x/data" >/dev/null || { echo "bench: $x differs from the source" >&2; exit 1; }
done

printf '%-10s %10s %10s %12s\n' tool seconds MB/s peak_RSS_KiB
for t in unzip 7z patchtool; do
  s=$(median_of "$t" 2)
  printf '%-10s %10s %10s %12s\n' "$t" "$s" "$(rate "$bytes" "$s")" "$(max_of "$t" 3)"
done
summary "patchtool extract / unzip time" "$(ratio "$(median_of patchtool 2)" "$(median_of unzip 2)")" "<= 0.3"
rss_summary patchtool patchtool
print_load

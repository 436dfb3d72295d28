#!/usr/bin/env bash
# Pack-merge benchmark: `patchtool pack merge` of a source pack of 500 small replaced entries into a
# pack of about 1 GiB (a generated tree of 1.7 GiB, 60% text), against `cp` of the pack plus
# deflating the new data (`patchtool pack create` of just the replacement files); medians of RUNS
# runs, warm page cache, peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init merge

data=out/merge
[ -d $data/data ] || python3 make_data.py $data --total-mib 1700
if [ ! -f $data/data.pkq ]; then
  run_timed pack_create "$PATCHTOOL" pack create $data/data.pkq $data/data
fi
pack_bytes=$(stat -c %s $data/data.pkq)
pack_entries=$("$PATCHTOOL" list $data/data.pkq --pack | wc -l)
replace_files=$(find $data/replace -type f | wc -l)
replace_bytes=$(find $data/replace -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "pack: $pack_entries entries, $pack_bytes bytes; source: $replace_files files, $replace_bytes bytes"

for run in $(seq "$RUNS"); do
  rm -f out/work.pkq out/work.pkq.* out/replace.pkq; sync; warm $data/data.pkq
  run_timed cp cp $data/data.pkq out/work.pkq
  sync
  run_timed deflate_new "$PATCHTOOL" pack create out/replace.pkq $data/replace
  sync; warm out/work.pkq out/replace.pkq
  run_timed merge "$PATCHTOOL" pack merge out/work.pkq out/replace.pkq
  echo "run $run done"
done

# The merged pack must hold one entry per file, every entry's data intact.
merged_entries=$("$PATCHTOOL" list out/work.pkq --pack | wc -l)
[ "$merged_entries" -eq "$pack_entries" ] || { echo "bench: merged pack has $merged_entries entries" >&2; exit 1; }
"$PATCHTOOL" test out/work.pkq --pack >/dev/null || { echo "bench: merged pack fails its test" >&2; exit 1; }
[ ! -e out/work.pkq.backup ] && [ ! -e out/work.pkq.copying ] || { echo "bench: staging files left" >&2; exit 1; }

cp_s=$(median_of cp 2); new_s=$(median_of deflate_new 2); merge_s=$(median_of merge 2)
baseline=$(awk -v a="$cp_s" -v b="$new_s" 'BEGIN { printf "%.3f", a + b }')
printf '%-12s %10s %12s\n' step seconds peak_RSS_KiB
printf '%-12s %10s %12s\n' cp "$cp_s" "$(max_of cp 3)"
printf '%-12s %10s %12s\n' deflate_new "$new_s" "$(max_of deflate_new 3)"
printf '%-12s %10s %12s\n' merge "$merge_s" "$(max_of merge 3)"
echo "cp: $(rate "$pack_bytes" "$cp_s") MB/s; merge over pack size: $(rate "$pack_bytes" "$merge_s") MB/s"
summary "merge / (cp + deflate_new) time" "$(ratio "$merge_s" "$baseline")" "<= 1.2"
rss_summary patchtool pack_create deflate_new merge
print_load

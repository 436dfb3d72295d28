#!/usr/bin/env bash
# Download benchmark: `patchtool fetch` (the updater's transfer: 8192-byte steps, each written to
# the file) against the curl command-line tool, fetching the same 1 GiB file from nginx on
# loopback in the same run; medians of RUNS runs, wall and CPU time, peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

bench_init download

served=out/download/served
mkdir -p "$served"
size=$((1024 * 1024 * 1024))
[ "$(stat -c %s $served/object.bin 2>/dev/null || echo 0)" -eq $size ] ||
  head -c $size /dev/urandom >$served/object.bin
start_nginx "$served" out/nginx
url="http://127.0.0.1:$NGINX_PORT/object.bin"

for run in $(seq "$RUNS"); do
  rm -f out/download/curl.bin out/download/fetch.bin; sync; warm $served/object.bin
  run_timed curl curl -s -o out/download/curl.bin "$url"
  rm -f out/download/curl.bin; sync
  run_timed fetch "$PATCHTOOL" fetch "$url" out/download/fetch.bin
  echo "run $run done"
done
cmp $served/object.bin out/download/fetch.bin || { echo "bench: fetched file differs" >&2; exit 1; }
rm -f out/download/fetch.bin

curl_s=$(median_of curl 2); fetch_s=$(median_of fetch 2)
curl_cpu=$(median_of curl 4); fetch_cpu=$(median_of fetch 4)
printf '%-8s %10s %12s %14s\n' tool seconds cpu_seconds peak_RSS_KiB
printf '%-8s %10s %12s %14s\n' curl "$curl_s" "$curl_cpu" "$(max_of curl 3)"
printf '%-8s %10s %12s %14s\n' fetch "$fetch_s" "$fetch_cpu" "$(max_of fetch 3)"
echo "curl: $(rate $size "$curl_s") MB/s; fetch: $(rate $size "$fetch_s") MB/s"
summary "fetch / curl throughput" "$(ratio "$curl_s" "$fetch_s")" ">= 0.9"
summary "fetch / curl CPU" "$(ratio "$fetch_cpu" "$curl_cpu")" "<= 1.5"
summary "fetch peak RSS, MiB" "$(mib "$(max_of fetch 3)")" "< 32"
rss_summary patchtool fetch
print_load

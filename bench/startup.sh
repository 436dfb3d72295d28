#!/usr/bin/env bash
# Start-up benchmark: the real updater with nothing to do (the installation already at the
# server's newest revision, fixed pauses off), headless and console (plain lines, stdout not a
# terminal), against nginx on loopback: the whole process from exec to exit, so the loading of
# its libraries, the configuration, the repair walk, the connection and both lists. Medians of
# RUNS runs (default 10), peak RSS, and the libraries the process maps.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

RUNS=${RUNS:-10}
bench_init startup
UPDATER=$(realpath "${UPDATER:-../build/updater}")
base=out/startup

# A served revision list whose newest revision is the installed one, and the shipped skin.
rm -rf $base
mkdir -p $base/served/patch $base/install/release
printf '1200.zip\n' >$base/served/patch/revisions_v2.txt
: >$base/served/patch/prepare_revision_v2.txt
printf 1200 >$base/install/updater.revision.txt
cp ../dist/zaduvav.skin.html $base/install/
start_nginx $base/served out/nginx-startup
sed "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" ../dist/updater.config.en.xml \
  >$base/install/updater.config.xml
export XDG_RUNTIME_DIR=$PWD/$base/run
mkdir -p "$XDG_RUNTIME_DIR"

# One run first: it must find nothing to do and end as a completed run does.
env UPDATER_NO_PAUSES=1 "$UPDATER" --ui headless --dir $base/install </dev/null >out/startup.events
grep -q '"ev":"exit","code":0' out/startup.events && ! grep -q '"name":"amount","value":"[^"]' out/startup.events ||
  { echo "bench: the run with nothing to do did not end as expected; its events:" >&2; tail -n 20 out/startup.events >&2; exit 1; }

for run in $(seq "$RUNS"); do
  run_timed headless env UPDATER_NO_PAUSES=1 "$UPDATER" --ui headless --dir $base/install </dev/null
  run_timed console env UPDATER_NO_PAUSES=1 TERM=dumb "$UPDATER" --ui console --dir $base/install </dev/null
done

# The shared libraries the process maps, as the dynamic loader lists them for it.
libraries=$(LD_TRACE_LOADED_OBJECTS=1 "$UPDATER" | grep -c '=>' || true)

printf '%-10s %10s %12s %14s\n' front-end seconds cpu_seconds peak_RSS_KiB
for step in headless console; do
  printf '%-10s %10.4f %12s %14s\n' $step "$(median_of $step 2)" "$(median_of $step 4)" "$(max_of $step 3)"
done
echo "shared libraries loaded at start: $libraries"
for step in headless console; do
  summary "$step start-up with nothing to do, median seconds" "$(median_of $step 2)" "<= 0.050"
  summary "$step peak RSS, MiB" "$(mib "$(max_of $step 3)")" "<= 16"
done
rss_summary updater headless console
print_load

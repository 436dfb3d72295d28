#!/usr/bin/env bash
# Crowd benchmark: CLIENTS (default 300) headless updaters (fixed pauses off), each with its own
# installation and runtime folder, released together from one FIFO against one nginx on
# loopback, each bringing its installation from 1200 to 1204 (a scaled-down update_run.sh:
# REVISION_MIB MiB of files per revision, default 4; 1202 split into volumes, 1203 with a source
# pack merged into the installed pack). Round one against a plain server; round two with nginx
# answering 503 to FAIL_PERCENT (default 20) % of the requests at random, the clients retrying
# with their own back-off. Checks: every client exits 0 with the Complete status, every
# installation equals one reference made with cp and `patchtool pack merge`, and the body bytes
# nginx logged equal CLIENTS x the served bytes within 1 %. Reports nginx's CPU per GB sent, the
# clients' total CPU and their largest peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

bench_init crowd
UPDATER=$(realpath "${UPDATER:-../build/updater}")
CLIENTS=${CLIENTS:-300}
revision_mib=${REVISION_MIB:-4}
fail_percent=${FAIL_PERCENT:-20}
# A client still running after this many seconds is killed and counted as failed.
client_seconds=${CLIENT_SECONDS:-900}
base=out/crowd
served=$base/served/patch
revisions="1201 1202 1203 1204"

# ---- made once per REVISION_MIB: the installed pack (100 entries), four revisions of 60 files,
# the source pack of 50 replaced entries, the served archives and lists.
if [ "$(cat $base/data.done 2>/dev/null || echo none)" != "$revision_mib" ]; then
  update_revisions $base 100 "$revision_mib" 60 "$revision_mib" >/dev/null
  # Volumes of a fifth of the files' size: about three (64 KiB is zip's least).
  serve_revisions $base "$((revision_mib * 1024 / 5 > 64 ? revision_mib * 1024 / 5 : 64))k"
  echo "$revision_mib" >$base/data.done
fi
served_bytes=$(cat $served/* | wc -c)
echo "served: $(ls $served | tr '\n' ' ')($served_bytes bytes); clients: $CLIENTS"

# digest INSTALLATION: one hash over its files (names and bytes; the configuration with the
# round's port, the run's own log, option file, the game's launch record and the fetched lists
# aside: a patch file left behind counts), the pack's entry list and its extracted entries.
digest() {
  local scratch=$base/digest_scratch
  rm -rf $scratch
  {
    (cd "$1" && find . -type f ! -path ./release/data.pkq ! -name updater.config.xml ! -name updater.log \
      ! -name zaduvav.option.xml ! -name launched.txt ! -name revisions_v2.txt ! -name prepare_revision_v2.txt \
      -print0 | sort -z | xargs -0 sha256sum)
    "$PATCHTOOL" list "$1/release/data.pkq" --pack
    "$PATCHTOOL" extract "$1/release/data.pkq" $scratch --pack >/dev/null
    (cd $scratch && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  } | sha256sum | cut -d' ' -f1
  rm -rf $scratch
}

# ---- the reference: the pristine installation, each revision's files copied over it, the
# source pack merged into the installed pack.
reference=$base/reference
rm -rf $reference
cp -a $base/pristine $reference
for r in $revisions; do cp -r $base/tree/$r/data $reference/; done
"$PATCHTOOL" pack merge $reference/release/data.pkq $base/tree/1203/release/data.pkq >/dev/null
printf 1204 >$reference/updater.revision.txt
reference_digest=$(digest $reference)

# ---- the clients: each waits at the gate (the FIFO, held open for writing by this shell until
# all are waiting), then runs once under /usr/bin/time; timeout bounds it.
gate=$base/gate
clients=$PWD/$base/clients  # absolute: the updater takes only an absolute XDG_RUNTIME_DIR
export UPDATER client_seconds
client() {  # client GATE DIR
  exec 3<"$1"
  : >"$2.ready"
  read -r -u 3 _ || true
  exec 3<&-
  /usr/bin/time -v -o "$2.time" timeout -k 5 "$client_seconds" \
    env UPDATER_NO_PAUSES=1 XDG_RUNTIME_DIR="$2.run" "$UPDATER" --ui headless --dir "$2" \
    </dev/null >"$2.events" 2>"$2.stderr"
  echo $? >"$2.status"
}
export -f client

client_groups=()
stop_clients() {
  local group
  for group in "${client_groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
  client_groups=()
}
stop_all() {
  stop_clients
  kill "$NGINX_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}

# nginx_cpu: the CPU seconds nginx (one process: no master) has used so far.
nginx_cpu() { awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / tick }' "/proc/$NGINX_PID/stat"; }

# round LABEL: a fresh installation per client, an nginx with NGINX_SERVER_EXTRA, the clients
# released together; then the checks and the figures of the round.
round() {
  local label=$1 i dir ready waited start end cpu_before cpu_after
  rm -rf $clients
  mkdir -p $clients
  export NGINX_ACCESS_LOG
  NGINX_ACCESS_LOG=$(realpath -m out/nginx-crowd/logs/access.$label.log)
  rm -f "$NGINX_ACCESS_LOG"
  NGINX_WORKER_CONNECTIONS=$((CLIENTS * 2 + 64)) start_nginx $base/served out/nginx-crowd
  trap stop_all EXIT
  sed "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" ../dist/updater.config.en.xml \
    >$base/pristine/updater.config.xml
  for i in $(seq "$CLIENTS"); do
    cp -a $base/pristine $clients/$i
    mkdir -p -m 700 $clients/$i.run
  done
  rm -f $gate
  mkfifo $gate
  exec 9<>$gate
  for i in $(seq "$CLIENTS"); do
    setsid bash -c 'client "$@"' _ $gate $clients/$i 9>&- &
    client_groups+=($!)
  done
  # Bounded: every client has its gate open within a minute, or the round fails.
  for waited in $(seq 600); do
    ready=$(find $clients -maxdepth 1 -name '*.ready' | wc -l)
    [ "$ready" -lt "$CLIENTS" ] || break
    sleep 0.1
  done
  [ "$ready" -eq "$CLIENTS" ] || { echo "bench: only $ready of $CLIENTS clients reached the gate in $((waited / 10)) s" >&2; exit 1; }
  cpu_before=$(nginx_cpu)
  start=$(date +%s%N)
  exec 9>&-
  wait "${client_groups[@]}" || true
  end=$(date +%s%N)
  client_groups=()
  cpu_after=$(nginx_cpu)
  sleep 0.5  # nginx logs a request once the client has it
  kill "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true
  NGINX_PID=

  local complete=0 equal=0 failed=() status
  for i in $(seq "$CLIENTS"); do
    dir=$clients/$i
    status=$(cat $dir.status 2>/dev/null || echo none)
    # The client's own wall clock, from time's h:mm:ss.ss or m:ss.ss.
    record_stats "$label" "$(awk '/Elapsed/ { n = split($NF, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.0f", s * 1e9 }' $dir.time 2>/dev/null)" $dir.time
    cp $dir/updater.log $dir.log 2>/dev/null || true
    if [ "$status" = 0 ] && grep -q '"ev":"exit","code":0' $dir.events &&
       grep -q '"value":"Update complete"' $dir.events; then
      complete=$((complete + 1))
    else
      failed+=("$i (exit $status)")
    fi
    if [ "$(digest $dir)" = "$reference_digest" ]; then equal=$((equal + 1)); fi
    rm -rf $dir
  done
  local requests sent failures retries
  read -r requests sent failures <<<"$(awk '{ n++; sent += $4; if ($3 == 503) failed++ } END { printf "%d %.0f %d\n", n, sent, failed }' "$NGINX_ACCESS_LOG")"
  retries=$(cat $clients/*.log 2>/dev/null | grep -c ' retry: ' || true)
  local cpu seconds
  cpu=$(awk -v a="$cpu_before" -v b="$cpu_after" 'BEGIN { printf "%.2f", b - a }')
  seconds=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  echo "-- round $label: $complete of $CLIENTS complete, $equal equal to the reference, $seconds s from release to the last exit"
  [ ${#failed[@]} -eq 0 ] || echo "   failed clients (the first 20): ${failed[@]:0:20}"
  echo "   nginx: $requests requests, $failures answered 503, $sent body bytes ($(ratio "$sent" $((CLIENTS * served_bytes))) x $CLIENTS x the served bytes); retries in the clients' logs: $retries"
  echo "   nginx CPU: $cpu s, $(ratio "$cpu" "$(awk -v b="$sent" 'BEGIN { print b / 1e9 }')") s per GB sent"
  echo "   clients: median $(median_of "$label" 2) s each; CPU $(awk -v l="$label" '$1 == l { s += $4 } END { printf "%.1f", s }' "$BENCH_RESULTS") s in all, largest peak RSS $(mib "$(max_of "$label" 3)") MiB"
  round_complete=$complete round_equal=$equal round_requests=$requests
  round_deviation=$(awk -v s="$sent" -v e=$((CLIENTS * served_bytes)) 'BEGIN { d = (s - e) / e * 100; printf "%.3f", d < 0 ? -d : d }')
}

round plain
summary "clients complete, plain server" "$round_complete" ">= $CLIENTS"
summary "installations equal to the reference, plain server" "$round_equal" ">= $CLIENTS"
summary "nginx body bytes off CLIENTS x served bytes, %, plain server" "$round_deviation" "<= 1"
plain_requests=$round_requests

# Each request fails alone with the chance p; a file is lost after 5 failed tries in a row, so a
# client of n requests fails with 1 - (1 - p^5)^n.
NGINX_HTTP_EXTRA="split_clients \"\$request_id\" \$crowd_fail { $fail_percent% 1; * \"\"; }" \
  NGINX_SERVER_EXTRA='if ($crowd_fail) { return 503; }' round failing
echo "   expected failed clients at $fail_percent % (5 tries a file, $(ratio "$plain_requests" "$CLIENTS") requests a client): $(awk -v c="$CLIENTS" -v n="$plain_requests" -v p="$fail_percent" 'BEGIN { f = (p / 100) ^ 5; printf "%.2f", c * (1 - (1 - f) ^ (n / c)) }')"
summary "clients complete, $fail_percent % of requests 503" "$round_complete" ">= $CLIENTS"
summary "installations equal to the reference, $fail_percent % of requests 503" "$round_equal" ">= $CLIENTS"
rss_summary updater plain failing
print_load

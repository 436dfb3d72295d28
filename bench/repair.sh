#!/usr/bin/env bash
# Repair benchmark: `updater --repair` (headless, fixed pauses off) of an installation of the
# bench tree (2000 files, 1 GiB; published once with `patchtool publish --base`) with 20 files
# damaged (10 deleted, 10 overwritten with as many other bytes), served by nginx on loopback with
# an access log. The bytes nginx sent for the archive against the compressed sizes of those 20
# entries plus the central directory (the least a repair from ranges can read), and whether any
# request was not a range. TOTAL_MIB and FILES make a smaller tree (when the disk is short).
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh
. ../scripts/nginx.sh

bench_init repair
UPDATER=$(realpath "${UPDATER:-../build/updater}")
base=out/repair
total_mib=${TOTAL_MIB:-1024}
files=${FILES:-2000}
damaged=20

# ---- made once: the tree and the base release of it.
base_release $base "$files" "$total_mib"
archive=$base/served/patch/1.zip
# The central directory's size, from the end record (the archive has no comment).
directory=$(python3 -c '
import struct, sys
with open(sys.argv[1], "rb") as f:
    f.seek(-22, 2)
    print(struct.unpack("<I", f.read(22)[12:16])[0])' $archive)
mapfile -t victims < <(cd $base/tree && find data -type f | sort | awk -v n="$files" -v k=$damaged 'NR % int(n / k) == 1' | head -n $damaged)
entries=$("$PATCHTOOL" list $archive | awk -F '\t' -v list="$(printf '1/%s\n' "${victims[@]}")" '
  BEGIN { split(list, names, "\n"); for (i in names) wanted[names[i]] = 1 }
  ($1 in wanted) { sum += $3; count++ } END { print count, sum }')
read -r found compressed <<<"$entries"
[ "$found" = "$damaged" ] || { echo "bench: $found of the $damaged damaged files found in the archive" >&2; exit 1; }
echo "tree: $files files, $total_mib MiB; archive $(stat -c %s $archive) bytes, directory $directory bytes"
echo "damaged: $damaged files whose entries hold $compressed compressed bytes"

export NGINX_ACCESS_LOG=$(realpath -m out/nginx-repair/logs/access.log)
start_nginx $base/served out/nginx-repair
events=out/repair.events
# A lock folder of its own: an updater of another run on the machine does not block this one.
mkdir -p -m 700 out/runtime-repair
export XDG_RUNTIME_DIR=$PWD/out/runtime-repair
for run in $(seq "$RUNS"); do
  rm -rf $base/install
  cp -al $base/tree $base/install
  printf 1 >$base/install/updater.revision.txt
  sed "s|http://patch.tesmarel.example/tesmarel/|http://127.0.0.1:$NGINX_PORT/patch/|" ../dist/updater.config.en.xml \
    >$base/install/updater.config.xml
  for i in "${!victims[@]}"; do
    # A new file in place of the hard link: the tree keeps its bytes.
    size=$(stat -c %s "$base/install/${victims[$i]}")
    rm "$base/install/${victims[$i]}"
    [ $((i % 2)) = 1 ] && head -c "$size" /dev/zero >"$base/install/${victims[$i]}"
  done
  : >"$NGINX_ACCESS_LOG"
  : >$events
  BENCH_LOG=$events run_timed repair env UPDATER_NO_PAUSES=1 "$UPDATER" --repair --ui headless --dir $base/install \
    </dev/null || { tail -n 20 $events >&2; exit 1; }
  grep -q "$damaged files were repaired" $events ||
    { echo "bench: the repair did not end as expected:" >&2; tail -n 20 $events >&2; exit 1; }
  sleep 0.5  # nginx logs a request once the client has it
  read -r sent requests whole <<<"$(awk '$1 ~ /\.z/ { sent += $4; n++; if ($2 == "-" || $3 != 206) whole++ }
    END { print sent + 0, n + 0, whole + 0 }' "$NGINX_ACCESS_LOG")"
  echo "run $run: $requests archive requests, $whole not ranges, $sent bytes sent"
done

printf '%-10s %10s %12s %14s\n' step seconds cpu_seconds peak_RSS_KiB
printf '%-10s %10s %12s %14s\n' repair "$(median_of repair 2)" "$(median_of repair 4)" "$(max_of repair 3)"
least=$((compressed + directory))
echo "bytes sent for the archive: $sent; the entries' compressed bytes + the directory: $least"
summary "bytes sent / (entries + directory)" "$(ratio "$sent" "$least")" "<= 1.1"
summary "whole-file requests" "$whole" "<= 0"
rss_summary updater repair
print_load

#!/usr/bin/env bash
# One-folder extraction benchmark: update::ApplyArchive (bench_apply_archive: the run's
# application of one archive, letter case matched against the installation) of an archive of
# 50,000 small new files in one folder, against `unzip -o -q` of the same archive; fresh
# folders, warm page cache, medians of RUNS runs, peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init one_folder
APPLY=$(realpath "${APPLY:-../build/bench/bench_apply_archive}")
[ -x "$APPLY" ] || {
  echo "bench: $APPLY missing: cmake --build build --target bench_apply_archive" >&2
  exit 1
}
FILES=${FILES:-50000}

# FILES files of 64-512 bytes in 1201/data/, zipped once as 1201.zip (no directory entries).
work=out/one_folder
if [ ! -f "$work/complete.$FILES" ]; then
  rm -rf "$work"
  python3 - "$work/src/1201/data" "$FILES" <<'PY'
import os, random, sys
folder, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(1201)
os.makedirs(folder)
for f in range(count):
    with open(os.path.join(folder, "File%05d.dat" % f), "wb") as out:
        out.write(rng.randbytes(rng.randint(64, 512)))
PY
  (cd "$work/src" && zip -q -r -D ../1201.zip 1201)
  touch "$work/complete.$FILES"
fi
echo "archive: $FILES files in one folder, $(stat -c %s "$work/1201.zip") bytes"

fresh() { rm -rf "$1"; mkdir -p "$1"; sync; warm "$work/1201.zip"; }
for run in $(seq "$RUNS"); do
  fresh "$work/x_unzip"; run_timed unzip unzip -o -q "$work/1201.zip" -d "$work/x_unzip"
  fresh "$work/install"; cp "$work/1201.zip" "$work/install/"
  run_timed apply "$APPLY" "$work/install" 1201
  echo "run $run done"
done

# The timed output must be right: both trees equal the source byte for byte.
diff -r "$work/src/1201/data" "$work/x_unzip/1201/data" >/dev/null || { echo "bench: unzip differs" >&2; exit 1; }
diff -r "$work/src/1201/data" "$work/install/data" >/dev/null || { echo "bench: apply differs" >&2; exit 1; }

printf '%-8s %10s %12s %14s\n' tool seconds cpu_seconds peak_RSS_KiB
for t in unzip apply; do
  printf '%-8s %10s %12s %14s\n' $t "$(median_of $t 2)" "$(median_of $t 4)" "$(max_of $t 3)"
done
summary "apply / unzip time" "$(ratio "$(median_of apply 2)" "$(median_of unzip 2)")" "<= 1.5"
rss_summary bench_apply_archive apply
print_load

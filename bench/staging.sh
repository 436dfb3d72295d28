#!/usr/bin/env bash
# Staging-repair benchmark: update::RecoverStaging (the repair before every run: about eight walks
# of the whole installation) on an installation of 100,000 small files with nothing staged,
# against eight `find INSTALL -name '*.backup*'` in one shell command; warm dentry cache, medians
# of RUNS runs, peak RSS. Also the fixed pauses RecoverStaging adds, timed apart.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init staging
RECOVER=$(realpath "${RECOVER:-../build/bench/bench_recover_staging}")
[ -x "$RECOVER" ] || {
  echo "bench: $RECOVER missing: cmake --build build --target bench_recover_staging" >&2
  exit 1
}

# 1,000 directories of 100 files of 200-2000 bytes, made once.
install=out/staging/install
if [ ! -f out/staging/complete ]; then
  rm -rf out/staging
  python3 - "$install" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1201)
for d in range(1000):
    folder = os.path.join(root, "data%02d" % (d // 100), "dir%04d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.dat" % f), "wb") as out:
            out.write(rng.randbytes(rng.randint(200, 2000)))
PY
  touch out/staging/complete
fi
files=$(find "$install" -type f | wc -l)
[ "$(find "$install" -iname '*.backup*' -o -iname '*.arrange*' -o -iname '*.copying*' -o -iname '*.source*' | wc -l)" -eq 0 ] ||
  { echo "bench: staging files in $install" >&2; exit 1; }
echo "installation: $files files"

eight_finds() { for _ in 1 2 3 4 5 6 7 8; do find "$1" -name '*.backup*'; done; }
export -f eight_finds

# Untimed once each: the dentry and inode caches are warm for every timed run.
"$RECOVER" "$install" >/dev/null
bash -c 'eight_finds "$1"' _ "$install" >/dev/null
# call_time LABEL: the program's own timing of the call (its last line), appended to the results.
call_time() { tail -n 1 "$BENCH_LOG" | awk -v label="$1" '{ printf "%s %s 0 0\n", label, $2 }' >>"$BENCH_RESULTS"; }
for run in $(seq "$RUNS"); do
  run_timed finds8 bash -c 'eight_finds "$1"' _ "$install"
  run_timed recover "$RECOVER" "$install"
  call_time recover_call
  # The fixed pauses, apart: the same call with them kept.
  run_timed recover_pauses "$RECOVER" "$install" --pauses
  call_time recover_pauses_call
  echo "run $run done"
done
[ "$(find "$install" -type f | wc -l)" -eq "$files" ] || { echo "bench: files changed" >&2; exit 1; }

finds_s=$(median_of finds8 2); recover_s=$(median_of recover 2)
printf '%-16s %10s %12s %14s\n' step seconds cpu_seconds peak_RSS_KiB
for step in finds8 recover recover_pauses; do
  printf '%-16s %10s %12s %14s\n' $step "$(median_of $step 2)" "$(median_of $step 4)" "$(max_of $step 3)"
done
echo "the call alone (its own clock): $(median_of recover_call 2) s without pauses, $(median_of recover_pauses_call 2) s with them"
echo "fixed pauses (0.1 s expected): $(awk -v a="$(median_of recover_pauses_call 2)" -v b="$(median_of recover_call 2)" 'BEGIN { printf "%.3f", a - b }') s"
summary "recover / eight finds time" "$(ratio "$recover_s" "$finds_s")" "<= 1.5"
rss_summary bench_recover_staging recover recover_pauses
print_load

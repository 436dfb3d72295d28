# Shared helpers of the benchmark scripts (sourced): timing with peak RSS, medians, rates.

# bench_init NAME: the settings every script shares (PATCHTOOL, RUNS) and fresh out/NAME.results
# and out/NAME.log; NAME also heads the script's summary lines.
bench_init() {
  PATCHTOOL=$(realpath "${PATCHTOOL:-../build/patchtool}")
  RUNS=${RUNS:-3}
  BENCH_NAME=$1
  mkdir -p out
  export BENCH_RESULTS=out/$1.results BENCH_LOG=out/$1.log
  : >"$BENCH_RESULTS"; : >"$BENCH_LOG"
}

# run_timed LABEL CMD...: runs CMD under /usr/bin/time -v; appends
# "LABEL seconds max_rss_kib cpu_seconds" to $BENCH_RESULTS. CMD's own output goes to $BENCH_LOG.
# The seconds are the shell's clock around the run, to the microsecond (time -v gives hundredths,
# too coarse for a start-up). TIME_UNDER, when set, is a command that /usr/bin/time runs inside
# (e.g. "xvfb-run -a"), so that the peak RSS is CMD's and not the wrapper's children's.
run_timed() {
  local label=$1; shift
  local stats start end
  stats=$(mktemp)
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  if ! ${TIME_UNDER:-} /usr/bin/time -v -o "$stats" "$@" >>"$BENCH_LOG" 2>&1; then
    echo "bench: $label failed (see $BENCH_LOG)" >&2
    cat "$stats" >&2
    rm -f "$stats"
    return 1
  fi
  end=$(date +%s%N)
  record_stats "$label" $((end - start)) "$stats"
  rm -f "$stats"
}

# record_stats LABEL NANOSECONDS STATS: appends "LABEL seconds max_rss_kib cpu_seconds" to
# $BENCH_RESULTS from STATS, the output of /usr/bin/time -v.
record_stats() {
  awk -v label="$1" -v ns="$2" '
    /Maximum resident set size/ { rss = $NF }
    /User time \(seconds\)|System time \(seconds\)/ { cpu += $NF }
    END { printf "%s %.6f %d %.3f\n", label, ns / 1e9, rss, cpu }' "$3" >>"$BENCH_RESULTS"
}

# median_of LABEL FIELD: median of field 2 (seconds), 3 (RSS) or 4 (CPU seconds) over the runs
# labelled LABEL.
median_of() {
  awk -v label="$1" -v field="$2" '$1 == label { print $field }' "$BENCH_RESULTS" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# max_of LABEL FIELD: largest value of that field over the runs labelled LABEL ("nan" when none
# holds a number there, so that a lost measurement cannot pass a target).
max_of() {
  awk -v label="$1" -v field="$2" '$1 == label && $field ~ /^[0-9.]+$/ && (n++ == 0 || $field + 0 > m) { m = $field + 0 }
    END { if (n) print m; else print "nan" }' "$BENCH_RESULTS"
}

# summary FIGURE MEASURED TARGET: the script's one machine-readable line for a target,
# "summary: BENCH | FIGURE | MEASURED | TARGET | met" (or "NOT met"), TARGET being "<= N", "< N",
# ">= N" or "> N". A measurement that is not a number (nan, inf, empty) is not met.
summary() {
  local verdict
  verdict=$(awk -v m="$2" -v t="$3" 'BEGIN {
    split(t, part, " "); op = part[1]; limit = part[2] + 0
    if (m !~ /^-?[0-9]+(\.[0-9]+)?$/) { print "NOT met"; exit }
    met = (op == "<=" && m + 0 <= limit) || (op == "<" && m + 0 < limit) ||
          (op == ">=" && m + 0 >= limit) || (op == ">" && m + 0 > limit)
    print met ? "met" : "NOT met" }')
  echo "summary: $BENCH_NAME | $1 | $2 | $3 | $verdict"
}

# rss_summary PROGRAM LABEL...: the summary line of PROGRAM's peak RSS in MiB, the largest over
# the runs labelled LABEL..., against the 64 MiB no program of ours may pass ("none" when no run
# was recorded).
rss_summary() {
  local program=$1 kib
  shift
  kib=$(awk -v labels=" $* " 'index(labels, " " $1 " ") && $3 > m { m = $3 } END { print m + 0 }' "$BENCH_RESULTS")
  summary "$program peak RSS, MiB" "$(mib "$kib")" "<= 64"
}

# mib KIB: KiB as MiB with one decimal; "none" for 0 or nan (nothing recorded).
mib() { awk -v k="$1" 'BEGIN { if (k ~ /^[0-9.]+$/ && k > 0) printf "%.1f", k / 1024; else print "none" }'; }

# print_load: the load averages and the core count, beside every set of figures.
print_load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"; }

# rate BYTES SECONDS: MB/s (10^6 bytes per second).
rate() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", b / s / 1e6; else print "inf" }'; }

# ratio A B: A / B with three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }

# warm FILE...: every timed run starts alike: what earlier runs wrote is flushed and, as root, the
# page cache emptied (else a run pays, at random, for reclaiming what the runs before it cached:
# cp of a 1 GiB pack measured 0.25 to 1.67 s in one bench), then FILE... and the programs timed,
# ours and the peers' with their libraries, are read once.
warm() {
  sync
  if [ -w /proc/sys/vm/drop_caches ]; then echo 1 >/proc/sys/vm/drop_caches; fi
  cat "$@" >/dev/null
  bench_programs | xargs -r cat >/dev/null 2>&1 || true
}

# The programs the benches time and the libraries they load, one path a line.
bench_programs() {
  local program
  for program in "$PATCHTOOL" "${UPDATER:-}" $(command -v cp zip unzip 7z curl sha256sum find nginx || true); do
    [ -n "$program" ] && [ -f "$program" ] || continue
    echo "$program"
    ldd "$program" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'
  done | sort -u
}

# update_revisions DIR PACK_FILES PACK_MIB FILES MIB: the data of an update from 1200 to 1204.
# DIR/pristine is an installation of 1200: the game release/vy.exe (it notes its start in
# launched.txt) and release/data.pkq, a pack of PACK_FILES generated files of PACK_MIB MiB in all.
# DIR/tree/R, for R from 1201 to 1204, holds the files of revision R below R/data: FILES files of
# MIB MiB; 1203 also brings R/release/data.pkq, a source pack of new contents for half the
# installed pack's entries (every tenth name in upper case), to be merged into it.
update_revisions() {
  local base=$1 revision
  rm -rf "$base"
  mkdir -p "$base/tree" "$base/pristine/release"
  python3 make_data.py "$base/pack" --files "$2" --total-mib "$3" --replace $(($2 / 2)) --seed 1200
  "$PATCHTOOL" pack create "$base/pristine/release/data.pkq" "$base/pack/data" >/dev/null
  for revision in 1201 1202 1203 1204; do
    python3 make_data.py "$base/gen/$revision" --files "$4" --total-mib "$5" --replace 0 --seed $revision
    mkdir -p "$base/tree/$revision"
    mv "$base/gen/$revision/data" "$base/tree/$revision/data"
  done
  rm -rf "$base/gen"
  mkdir -p "$base/tree/1203/release"
  "$PATCHTOOL" pack create "$base/tree/1203/release/data.pkq" "$base/pack/replace" >/dev/null
  printf '#!/bin/sh\necho "started: $*" >>launched.txt\n' >"$base/pristine/release/vy.exe"
  chmod +x "$base/pristine/release/vy.exe"
  printf 1200 >"$base/pristine/updater.revision.txt"
}

# serve_revisions DIR VOLUME_SIZE [ZIP_OPTION...]: DIR/served/patch, the patch server of the
# revisions of update_revisions DIR: a `zip -r` of each tree with the options given, 1202 split
# into volumes of VOLUME_SIZE (as zip -s takes it; two volumes at least beside the zip, as the
# list names them as a range), revisions_v2.txt naming them all and an empty
# prepare_revision_v2.txt.
serve_revisions() {
  local base=$1 volume_size=$2 volumes
  shift 2
  rm -rf "$base/served/patch"
  mkdir -p "$base/served/patch"
  (
    cd "$base/tree"
    zip -r -q "$@" ../served/patch/1201.zip 1201
    zip -r -q "$@" -s "$volume_size" ../served/patch/1202.zip 1202
    zip -r -q "$@" ../served/patch/1203.zip 1203
    zip -r -q "$@" ../served/patch/1204.zip 1204
  )
  volumes=$(ls "$base/served/patch" | grep -c '^1202\.z[0-9]')
  [ "$volumes" -ge 2 ] || { echo "bench: 1202 has $volumes volumes beside its zip, 2 at least expected" >&2; return 1; }
  printf '1201.zip\n1202.z01_%02d\n1202.zip\n1203.zip\n1204.zip\n' "$volumes" >"$base/served/patch/revisions_v2.txt"
  : >"$base/served/patch/prepare_revision_v2.txt"
}

# base_release DIR FILES TOTAL_MIB: DIR/tree, the bench tree of FILES files and TOTAL_MIB MiB, and
# DIR/served/patch, a patch server with it published as the base release 1 (its R.index too).
# Made once (again when FILES or TOTAL_MIB change, DIR emptied first).
base_release() {
  local base=$1 files=$2 total_mib=$3
  if [ "$(cat "$base/data.done" 2>/dev/null || echo none)" = "$files:$total_mib" ]; then return 0; fi
  rm -rf "$base"
  python3 make_data.py "$base/gen" --files "$files" --total-mib "$total_mib" --replace 0 --seed 7
  mkdir -p "$base/tree"
  mv "$base/gen/data" "$base/tree/data"
  rm -rf "$base/gen"
  "$PATCHTOOL" publish --base --new "$base/tree" --revision 1 --server "$base/served/patch" >/dev/null
  echo "$files:$total_mib" >"$base/data.done"
}

#!/usr/bin/env bash
# Runs the benchmarks one after another on a Release build (build-rel: the programs and the bench
# programs, built first; ccache when installed), keeps each one's output in
# out/run_all/NAME.out and writes RESULTS.md: the date, the commit, the cores, the load at the
# start, every summary line as a row, and each bench's load at its start, duration and exit
# status. ONLY="extract merge ..." runs those alone. A bench that fails (or prints no summary)
# is a NOT met row, and run_all.sh exits 1 then.
set -euo pipefail
cd "$(dirname "$0")"

all="extract publish merge download staging one_folder update_run verify repair console_stall ui_stall startup crowd"
benches=${ONLY:-$all}
for bench in $benches; do
  [ -f "$bench.sh" ] || { echo "run_all: no bench $bench.sh (benches: $all)" >&2; exit 2; }
done

build=$(realpath -m ../build-rel)
launchers=()
if command -v ccache >/dev/null; then
  launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S .. -B "$build" -DCMAKE_BUILD_TYPE=Release "${launchers[@]}" >/dev/null
targets=(updater patchtool bench_recover_staging bench_console_stall bench_apply_archive)
# The window's benchmarks exist only where GTK 3 and WebKitGTK are installed.
if grep -q '^GTK_WEBKIT_FOUND:INTERNAL=1' "$build/CMakeCache.txt"; then targets+=(bench_ui_stall bench_webkit_floor); fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export PATCHTOOL=$build/patchtool UPDATER=$build/updater RECOVER=$build/bench/bench_recover_staging \
  APPLY=$build/bench/bench_apply_archive
outputs=out/run_all
mkdir -p $outputs
started=$(date -u '+%Y-%m-%d %H:%M UTC')
commit=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain -- ..)" ] || commit="$commit (with uncommitted changes)"
start_load=$(cut -d' ' -f1-3 /proc/loadavg)
summaries=() runs=() failed=0
for bench in $benches; do
  case $bench in
    console_stall) stall=$build/bench/bench_console_stall ;;
    ui_stall) stall=$build/bench/bench_ui_stall ;;
    *) stall= ;;
  esac
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  start=$(date +%s)
  echo "run_all: $bench (load $load)"
  status=0
  STALL=$stall bash "$bench.sh" >"$outputs/$bench.out" 2>&1 || status=$?
  seconds=$(($(date +%s) - start))
  runs+=("| $bench | $load | $seconds | $status |")
  mapfile -t lines < <(sed -n 's/^summary: \(.*\)$/| \1 |/p' "$outputs/$bench.out")
  summaries+=("${lines[@]}")
  if [ "$status" -ne 0 ]; then
    summaries+=("| $bench | the script's exit status (see out/run_all/$bench.out) | $status | = 0 | NOT met |")
    failed=1
  elif [ ${#lines[@]} -eq 0 ]; then
    summaries+=("| $bench | summary lines printed | 0 | >= 1 | NOT met |")
    failed=1
  fi
  echo "run_all: $bench ended with $status after $seconds s"
done

{
  echo "# Benchmark results"
  echo
  echo "The last run of \`bench/run_all.sh\`; the figures are ratios against the peer tools in the"
  echo "same run (medians of RUNS runs), see README.md for what each bench times."
  echo
  echo "- started: $started"
  echo "- commit: $commit"
  echo "- build: build-rel (Release)"
  echo "- cores: $(nproc); load at the start: $start_load"
  if [ -n "${ONLY:-}" ]; then echo "- benches: ONLY=\"$ONLY\" (a subset; the others did not run)"; else echo "- benches: all"; fi
  echo
  echo "| bench | figure | measured | target | verdict |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${summaries[@]}"
  echo
  echo "| bench | load at its start (1, 5, 15 min) | seconds | exit status |"
  echo "|---|---|---|---|"
  printf '%s\n' "${runs[@]}"
} >RESULTS.md
echo "run_all: wrote bench/RESULTS.md"
exit $failed

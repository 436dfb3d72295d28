#!/usr/bin/env bash
# Window stall benchmark: bench_ui_stall runs the real dialog in the gtk window on a virtual
# display (xvfb-run), playing the shipped skin, while its worker posts a burst of MESSAGES
# progress messages (default 100,000). A 1 ms main-loop timer gives the longest gap between the
# main loop's turns from the burst's start until the dialog has handled the last message: how
# long the window could not draw or answer the pointer. Medians and worsts over RUNS runs, the
# program's peak RSS, and beside it the floor: that of a bare WebKitGTK window showing one line
# (bench_webkit_floor, FLOOR=path for another).
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init ui_stall
STALL=$(realpath "${STALL:-../build/bench/bench_ui_stall}")
[ -x "$STALL" ] || {
  echo "bench: $STALL missing: cmake --build build --target bench_ui_stall (needs GTK and WebKitGTK)" >&2
  exit 1
}
FLOOR=$(realpath "${FLOOR:-$(dirname "$STALL")/bench_webkit_floor}")
[ -x "$FLOOR" ] || { echo "bench: $FLOOR missing: cmake --build build --target bench_webkit_floor" >&2; exit 1; }
messages=${MESSAGES:-100000}

for run in $(seq "$RUNS"); do
  TIME_UNDER="xvfb-run -a" run_timed ui_stall "$STALL" ../dist/zaduvav.skin.html "$messages"
  line=$(grep '^messages ' "$BENCH_LOG" | tail -n 1)
  echo "$line"
  TIME_UNDER="xvfb-run -a" run_timed webkit_floor "$FLOOR"
  echo "$line" | awk '{
    for (i = 1; i <= NF; i++) {
      if ($i == "posted") posted = $(i + 2)
      if ($i == "handled") handled = $(i + 2)
      if ($i == "stall") stall = $(i + 1)
    }
    printf "posted %s\nhandled %s\nstall %s\n", posted, handled, stall
  }' >>"$BENCH_RESULTS"
done

printf '%-10s %12s %12s\n' figure median worst
for figure in posted handled stall; do
  printf '%-10s %12s %12s\n' $figure "$(median_of $figure 2)" "$(max_of $figure 2)"
done
echo "(milliseconds from the burst's start)"
echo "peak RSS, MiB: bench_ui_stall $(mib "$(max_of ui_stall 3)"), a bare WebKitGTK window (the floor) $(mib "$(max_of webkit_floor 3)")"
summary "longest main-loop stall, ms" "$(max_of stall 2)" "< 50"
rss_summary bench_ui_stall ui_stall
print_load

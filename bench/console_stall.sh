#!/usr/bin/env bash
# Console front-end stall benchmark: bench_console_stall runs the real dialog drawing on a
# pseudo-terminal while its worker posts a burst of MESSAGES progress messages (default 100,000)
# and a player presses a key every 5 ms. Medians and worsts over RUNS runs of: the longest time
# the UI thread spent on one message, the longest wait of a key, the time until the burst was
# handled, and the bytes the screen wrote meanwhile; the program's peak RSS.
set -euo pipefail
cd "$(dirname "$0")"
. ./bench_lib.sh

bench_init console_stall
STALL=$(realpath "${STALL:-../build/bench/bench_console_stall}")
[ -x "$STALL" ] || {
  echo "bench: $STALL missing: cmake --build build --target bench_console_stall" >&2
  exit 1
}
messages=${MESSAGES:-100000}

for run in $(seq "$RUNS"); do
  run_timed console_stall "$STALL" "$messages"
  line=$(grep '^messages ' "$BENCH_LOG" | tail -n 1)
  echo "$line"
  echo "$line" | awk '{
    for (i = 1; i <= NF; i++) {
      if ($i == "handled") handled = $(i + 2)
      if ($i == "stall") stall = $(i + 1)
      if ($i == "wait") wait = $(i + 1)
      if ($i == "terminal") bytes = $(i + 1)
    }
    printf "handled %s\nstall %s\nkey_wait %s\nbytes %s\n", handled, stall, wait, bytes
  }' >>"$BENCH_RESULTS"
done

printf '%-10s %12s %12s\n' figure median worst
for figure in handled stall key_wait bytes; do
  printf '%-10s %12s %12s\n' $figure "$(median_of $figure 2)" "$(max_of $figure 2)"
done
echo "(milliseconds; bytes written to the terminal during the burst)"
summary "longest UI-thread stall, ms (one frame)" "$(max_of stall 2)" "< 16"
rss_summary bench_console_stall console_stall
print_load

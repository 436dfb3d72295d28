#!/usr/bin/env bash
# Sets up the machine, checks the includes against the layer order, builds, and runs the tests:
# the whole suite in a normal build and in one with AddressSanitizer and UBSan, and the threaded
# tests in a ThreadSanitizer build. The Debian packages are built (a Release build with Debian's
# compiler and hardening flags, as a distribution builds), checked, installed and removed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

# Every #include against the layer order (README, "Layers"): any violation fails the run.
python3 scripts/check_layers.py

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# The benchmarks are built on request only; building them here keeps them from rotting.
cmake --build build -j"$jobs" --target bench_recover_staging bench_console_stall bench_apply_archive
ctest --test-dir build --output-on-failure -j"$jobs" -LE packaging

# What a distribution builds: dpkg-buildpackage makes the two packages (debian/rules: Release
# with Debian's compiler and hardening flags, warnings as errors, the programs only), then
# lintian, apt-get install, the installed programs, the demo on them, and removal.
ctest --test-dir build --output-on-failure -L packaging

# Without ISA-L here, so the build that has only zlib to inflate and check CRCs is tested too.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=ON -DUPDATER_ISAL=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE packaging

# ThreadSanitizer on the tests labelled "threaded" only: the rest runs on one thread, and the
# end-to-end runs would take too long under it. A report fails its test (exit code 66).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target threaded_tests
ctest --test-dir build-tsan -L threaded --output-on-failure -j"$jobs"

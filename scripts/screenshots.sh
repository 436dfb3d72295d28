#!/usr/bin/env bash
# Remakes the front-ends' screenshots shown in README.md: each front-end's test draws it on a
# virtual display and saves a PNG in its build folder; this copies them into docs/. One function
# per front-end. BUILD names the build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build}
cmake -S . -B "$build" >/dev/null
mkdir -p docs

# copy_screenshot PNG: copies a PNG the test made into docs/, failing when the test made none
# (it skips without Xvfb, xterm or ImageMagick: bash scripts/setup.sh installs them).
copy_screenshot() {
  [ -f "$1" ] || { echo "screenshots: $1 was not made" >&2; exit 1; }
  cp "$1" docs/
  echo "screenshots: docs/$(basename "$1")"
}

console_screenshot() {
  cmake --build "$build" --target updater console_e2e_test >/dev/null
  rm -f "$build/tests/e2e/console.png"
  "$build/tests/e2e/console_e2e_test" --gtest_filter='ConsoleRunTest.ScreenshotInXterm' >/dev/null
  copy_screenshot "$build/tests/e2e/console.png"
}

gtk_screenshot() {
  cmake --build "$build" --target updater gtk_window_e2e_test >/dev/null
  rm -f "$build/tests/e2e/gtk.png" "$build/tests/e2e/gtk-question.png"
  "$build/tests/e2e/gtk_window_e2e_test" --gtest_filter='WindowTest.WholeRunDrivenThroughTheSkin' >/dev/null
  copy_screenshot "$build/tests/e2e/gtk.png"
  copy_screenshot "$build/tests/e2e/gtk-question.png"
}

console_screenshot
gtk_screenshot

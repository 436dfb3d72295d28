// The texts the dialog shows for the worker's progress messages.
#pragma once

#include <string>

namespace ui {

// "%d%%".
std::string PercentText(int percent);
// "%.3fKB/%.3fKB": each byte count times the single-precision factor 0.001, the product formed in
// extended precision, so large counts show a small excess in the last digits (100,000,000 bytes
// read 100000.005KB), as the display always has.
std::string KilobytesText(int done, int total);
// "%d/%d".
std::string CountText(int done, int total);

}  // namespace ui

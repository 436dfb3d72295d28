// Progress texts.
#include "ui/progress_texts.h"

#include <cstdio>

namespace ui {
namespace {

double Kilobytes(int bytes) {
    constexpr float kFactor = 0.001f;
    return static_cast<double>(static_cast<long double>(bytes) * static_cast<long double>(kFactor));
}

}  // namespace

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

std::string KilobytesText(int done, int total) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3fKB/%.3fKB", Kilobytes(done), Kilobytes(total));
    return text;
}

std::string CountText(int done, int total) {
    return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace ui

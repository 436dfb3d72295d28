// The publisher's progress line.
#include "tools/progress_line.h"

#include <cstdio>

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

void ProgressLine::Start(const std::string& phase, std::size_t items) {
    Finish();
    phase_ = phase;
    items_ = items;
    done_ = 0;
    bytes_ = 0;
    Show(true);
}

void ProgressLine::AddBytes(std::uint64_t bytes) {
    bytes_ += bytes;
    Show(false);
}

void ProgressLine::ItemDone() {
    ++done_;
    Show(false);
}

void ProgressLine::Finish() {
    if (!shown_) return;
    Show(true);
    std::fputc('\n', stderr);
    shown_ = false;
}

void ProgressLine::Show(bool force) {
    if (!enabled_ || phase_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastShown_ < kInterval) return;
    lastShown_ = now;
    // The trailing blanks wipe what a longer earlier text left.
    std::fprintf(stderr, "\r%s: %zu/%zu files, %.1f MiB   ", phase_.c_str(), done_, items_,
                 static_cast<double>(bytes_) / (1 << 20));
    std::fflush(stderr);
    shown_ = true;
}

// Thinned-out progress lines.
#include "ui/front/throttled_lines.h"

#include <algorithm>

namespace ui {

ThrottledLines::ThrottledLines(std::ostream& out, std::chrono::milliseconds interval)
    : out_(out), redraw_(interval, [this] { Flush(); }) {}

ThrottledLines::~ThrottledLines() { redraw_.Finish(); }

void ThrottledLines::WriteNow(const std::string& line) {
    std::lock_guard lock(mutex_);
    WriteKept();
    Write(line);
}

void ThrottledLines::WriteProgress(const std::string& family, const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == family; });
        if (kept == kept_.end()) {
            kept_.emplace_back(family, line);
        } else {
            kept->second = line;
        }
    }
    redraw_.Request();
}

void ThrottledLines::Flush() {
    std::lock_guard lock(mutex_);
    WriteKept();
}

void ThrottledLines::WriteKept() {
    for (const auto& [family, line] : kept_) Write(line);
    kept_.clear();
}

void ThrottledLines::Write(const std::string& line) {
    out_ << line << '\n';
    out_.flush();
}

}  // namespace ui

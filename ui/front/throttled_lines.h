// Lines to one stream, progress lines thinned out to a few a second.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ui/front/throttled_redraw.h"

namespace ui {

// Writes whole lines and flushes after each, so a reader sees every line as it comes and nothing
// is lost when the process ends through _exit. A progress line of a family (a variable, a bar) is
// written at most once per interval for all families together: in between, only the family's
// latest line is kept, and it follows when the interval is over, so the last value of a burst is
// never lost. Every other line is written at once, after the progress lines kept back before it,
// so the order of what a reader sees is the order of the calls. Any thread. Stream errors are not
// reported (a reader that went away).
class ThrottledLines {
public:
    ThrottledLines(std::ostream& out, std::chrono::milliseconds interval);
    // Writes the progress lines kept back.
    ~ThrottledLines();
    ThrottledLines(const ThrottledLines&) = delete;
    ThrottledLines& operator=(const ThrottledLines&) = delete;

    void WriteNow(const std::string& line);
    void WriteProgress(const std::string& family, const std::string& line);
    // Writes the progress lines kept back, now.
    void Flush();

    // Four progress lines a second per family at most.
    static constexpr std::chrono::milliseconds kInterval{250};

private:
    void WriteKept();  // with mutex_ held
    void Write(const std::string& line);  // with mutex_ held

    std::mutex mutex_;
    std::ostream& out_;
    // (family, latest line), in the order the families were first kept.
    std::vector<std::pair<std::string, std::string>> kept_;
    // Last: stopped before the rest goes.
    ThrottledRedraw redraw_;
};

}  // namespace ui

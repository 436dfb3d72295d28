// The headless front-end's output: one JSON object per line.
#pragma once

#include <ostream>
#include <string>

#include "ui/front/throttled_lines.h"

namespace ui::headless {

// Writes whole JSON lines to one stream through ThrottledLines: progress events at most a few a
// second per variable or clip, always ending on the latest, every other event at once and in
// order. Owned by the headless front-end; any thread may write.
class EventWriter {
public:
    explicit EventWriter(std::ostream& out, std::chrono::milliseconds interval = ThrottledLines::kInterval)
        : lines_(out, interval) {}
    // Writes `object` (a complete JSON object) and a line end.
    void WriteLine(const std::string& object);
    // The same for a progress event of `family`, which a later one of the family may replace.
    void WriteProgress(const std::string& family, const std::string& object);
    // The events of a box: {"ev":"box",...} when it opens, {"ev":"answer",...} with the answer
    // (IDOK, IDYES or IDNO) when it closes; {"ev":"exit",...} right before the process ends.
    void WriteBox(unsigned flags, const std::string& caption, const std::string& text);
    void WriteAnswer(int answer);
    void WriteExit(int code);

private:
    ThrottledLines lines_;
};

}  // namespace ui::headless

// The headless front-end's output: one JSON object per line.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace ui::headless {

// Writes whole JSON lines to one stream and flushes after each, so a reader sees every event as
// it happens and nothing is lost when the process ends through _exit. Owned by the headless
// front-end; any thread may write. Stream errors are not reported (a reader that went away).
class EventWriter {
public:
    explicit EventWriter(std::ostream& out) : out_(out) {}
    // Writes `object` (a complete JSON object) and a line end.
    void WriteLine(const std::string& object);
    // The events of a box: {"ev":"box",...} when it opens, {"ev":"answer",...} with the answer
    // (IDOK, IDYES or IDNO) when it closes; {"ev":"exit",...} right before the process ends.
    void WriteBox(unsigned flags, const std::string& caption, const std::string& text);
    void WriteAnswer(int answer);
    void WriteExit(int code);

private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace ui::headless

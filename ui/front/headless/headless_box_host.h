// Message boxes of the headless front-end: a "box" event, the answer from the input, an "answer" event.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/message_box.h"
#include "ui/front/line_input.h"
#include "ui/front/headless/event_writer.h"

namespace ui::headless {

// Shows boxes as JSON lines and reads their answers from the input: "ok" (or "yes"/"no") closes
// an OK box, "yes" or "no" answers a question; any other line stays queued as a skin command. At
// the end of input a question is answered No and any other box OK, at once. Writes
// {"ev":"exit","code":N} before the process ends. Owned by the headless front-end; boxes from
// several threads are shown one after the other; BeforeExit never waits for an open box.
class HeadlessBoxHost : public platform::BoxHost {
public:
    HeadlessBoxHost(LineInput& input, EventWriter& events) : input_(input), events_(events) {}
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void BeforeExit(int code) override;

private:
    std::mutex boxMutex_;
    LineInput& input_;
    EventWriter& events_;
};

// The answer a line gives to a box of these flags (IDOK, IDYES, IDNO), nullopt when the line is
// not an answer to it. Surrounding white space is ignored; the words are lower case.
std::optional<int> AnswerFromLine(const std::string& line, unsigned flags);

}  // namespace ui::headless

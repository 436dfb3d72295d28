// JSON Lines output.
#include "ui/front/headless/event_writer.h"

#include "platform/message_box.h"
#include "ui/front/json_text.h"

namespace ui::headless {
namespace {

const char* AnswerWord(int answer) {
    switch (answer) {
        case platform::IDYES: return "yes";
        case platform::IDNO: return "no";
        default: return "ok";
    }
}

}  // namespace

void EventWriter::WriteLine(const std::string& object) { lines_.WriteNow(object); }

void EventWriter::WriteProgress(const std::string& family, const std::string& object) {
    lines_.WriteProgress(family, object);
}

void EventWriter::WriteBox(unsigned flags, const std::string& caption, const std::string& text) {
    WriteLine("{\"ev\":\"box\",\"flags\":" + std::to_string(flags) + ",\"caption\":" + JsonQuoted(caption) +
              ",\"text\":" + JsonQuoted(text) + "}");
}

void EventWriter::WriteAnswer(int answer) {
    WriteLine(std::string("{\"ev\":\"answer\",\"value\":\"") + AnswerWord(answer) + "\"}");
}

void EventWriter::WriteExit(int code) { WriteLine("{\"ev\":\"exit\",\"code\":" + std::to_string(code) + "}"); }

}  // namespace ui::headless

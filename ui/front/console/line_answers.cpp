// Box answers from lines.
#include "ui/front/console/line_answers.h"

#include <string>

#include "platform/message_box.h"

namespace ui::console {
namespace {

bool IsWord(const std::string& line, const char* shortWord, const char* longWord) {
    return line == shortWord || line == longWord;
}

}  // namespace

LineAnswer AnswerFromLines(LineInput& in, unsigned flags, const std::function<void()>& ask) {
    const bool question = platform::IsQuestion(flags);
    for (;;) {
        ask();
        const auto line = in.ReadLine();
        if (!line) return {question ? platform::IDNO : platform::IDOK, true};
        if (!question) return {platform::IDOK, false};
        if (IsWord(*line, "y", "yes")) return {platform::IDYES, false};
        if (IsWord(*line, "n", "no")) return {platform::IDNO, false};
    }
}

}  // namespace ui::console

// Terminal message boxes.
#include "ui/front/console/console_box_host.h"

#include "ui/front/console/line_answers.h"
#include "ui/front/console/terminal_text.h"

namespace ui::console {

int ConsoleBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard lock(boxMutex_);
    in_.OpenBox();
    // Names in box texts come from the server: nothing in them may steer the terminal.
    out_ << '[' << PrintableText(caption) << "] " << PrintableLines(text) << '\n';
    const platform::BoxButtonLabels buttons = platform::CurrentBoxButtonLabels();
    const std::string prompt = platform::IsQuestion(flags)
                                   ? "Answer y (" + PrintableText(buttons.yes) + ") or n (" + PrintableText(buttons.no) + "): "
                                   : "Press Enter (" + PrintableText(buttons.ok) + ") to continue.";
    const LineAnswer answer = AnswerFromLines(in_, flags, [&] { out_ << prompt << std::flush; });
    if (answer.inputEnded) out_ << '\n';
    in_.CloseBox();
    return answer.answer;
}

void ConsoleBoxHost::BeforeExit(int) { out_.flush(); }

}  // namespace ui::console

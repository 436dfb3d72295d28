// Terminal message boxes.
#include "ui/front/console/console_box_host.h"

#include <string>

namespace ui::console {
namespace {

bool IsWord(const std::string& line, const char* shortWord, const char* longWord) {
    return line == shortWord || line == longWord;
}

}  // namespace

int ConsoleBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard lock(boxMutex_);
    in_.OpenBox();
    out_ << '[' << caption << "] " << text << '\n';
    int answer = platform::IDOK;
    if (!platform::IsQuestion(flags)) {
        out_ << "Press Enter to continue." << std::flush;
        if (!in_.ReadLine()) out_ << '\n';
    } else {
        for (answer = platform::IDNO;;) {
            out_ << "Answer y or n: " << std::flush;
            const auto line = in_.ReadLine();
            if (!line) {
                out_ << '\n';
                break;
            }
            if (IsWord(*line, "y", "yes")) answer = platform::IDYES;
            if (IsWord(*line, "y", "yes") || IsWord(*line, "n", "no")) break;
        }
    }
    in_.CloseBox();
    return answer;
}

void ConsoleBoxHost::BeforeExit(int) { out_.flush(); }

}  // namespace ui::console

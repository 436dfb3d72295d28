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
    out_ << '[' << caption << "] " << text << '\n';
    std::string line;
    if (!platform::IsQuestion(flags)) {
        out_ << "Press Enter to continue." << std::flush;
        std::getline(in_, line);
        out_ << '\n';
        return platform::IDOK;
    }
    for (;;) {
        out_ << "Answer y or n: " << std::flush;
        if (!std::getline(in_, line)) {
            out_ << '\n';
            return platform::IDNO;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsWord(line, "y", "yes")) return platform::IDYES;
        if (IsWord(line, "n", "no")) return platform::IDNO;
    }
}

void ConsoleBoxHost::BeforeExit(int) { out_.flush(); }

}  // namespace ui::console

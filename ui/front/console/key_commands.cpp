// Keys to skin commands and box answers.
#include "ui/front/console/key_commands.h"

#include "platform/message_box.h"

namespace ui::console {
namespace {

char Lower(char key) { return key >= 'A' && key <= 'Z' ? static_cast<char>(key - 'A' + 'a') : key; }

// A terminal sends CR for Enter in the screen's modes, LF where the line discipline maps it.
bool IsEnter(char key) { return key == '\r' || key == '\n'; }

}  // namespace

std::optional<std::string> CommandForKey(char key, bool windowMode, bool directStart) {
    if (IsEnter(key)) return "Btn";
    switch (Lower(key)) {
        case 'c': return "close";
        case 'o': return "option";
        case 'h': return "home";
        case 'v': return "repair";
        case 'w': return windowMode ? "donotstartwindow" : "startwindow";
        case 'd': return directStart ? "donotstartdirect" : "startdirect";
        default: return std::nullopt;
    }
}

bool TogglesWindowMode(char key) { return Lower(key) == 'w'; }
bool TogglesDirectStart(char key) { return Lower(key) == 'd'; }

std::optional<int> BoxAnswerForKey(char key, unsigned flags) {
    if (!platform::IsQuestion(flags)) return IsEnter(key) ? std::optional(platform::IDOK) : std::nullopt;
    if (Lower(key) == 'y') return platform::IDYES;
    if (Lower(key) == 'n') return platform::IDNO;
    return std::nullopt;
}

}  // namespace ui::console

// Console skin.
#include "ui/front/console/console_skin.h"

#include <string_view>

#include "ui/front/console/terminal_text.h"
#include "ui/front/skin_layout.h"

namespace ui::console {
namespace {

// The variables a player reads, with the label each is shown under.
struct Shown {
    std::string_view variable;
    const char* label;
};
constexpr Shown kShown[] = {{"status", "status"}, {"p1", "total"},         {"p2", "file"},
                            {kAmountVariable, "amount"}, {kSpeedVariable, "speed"}, {kTimeLeftVariable, "time"},
                            {"Btn_Up_Text", "button"}};

}  // namespace

void ConsoleSkin::SetVariable(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    std::string& stored = variables_[name];
    if (stored == value) return;
    stored = value;
    for (const Shown& shown : kShown) {
        if (name != shown.variable || value.empty()) continue;
        const std::string line = std::string(shown.label) + ": " + PrintableText(value);
        if (ShowsProgress(name)) {
            lines_.WriteProgress(name, line);
        } else {
            lines_.WriteNow(line);
        }
    }
}

std::string ConsoleSkin::GetVariable(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = variables_.find(name);
    return found == variables_.end() ? std::string() : found->second;
}

std::string ConsoleSkin::TGetProperty(const std::string& target, int property) {
    return ShippedSkinProperty(target, property);
}

}  // namespace ui::console

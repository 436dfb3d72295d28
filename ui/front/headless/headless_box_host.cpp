// Headless message boxes.
#include "ui/front/headless/headless_box_host.h"

#include <string_view>

namespace ui::headless {
namespace {

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::optional<int> AnswerFromLine(const std::string& line, unsigned flags) {
    const std::string_view word = Trimmed(line);
    if (platform::IsQuestion(flags)) {
        if (word == "yes") return platform::IDYES;
        if (word == "no") return platform::IDNO;
        return std::nullopt;
    }
    if (word == "ok" || word == "yes" || word == "no") return platform::IDOK;
    return std::nullopt;
}

int HeadlessBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard lock(boxMutex_);
    // Open before the box is shown: an answer written as soon as it appears belongs to it.
    input_.OpenBox();
    events_.WriteBox(flags, caption, text);
    int answer = platform::IsQuestion(flags) ? platform::IDNO : platform::IDOK;
    while (auto line = input_.ReadLine()) {
        if (const auto given = AnswerFromLine(*line, flags)) {
            answer = *given;
            break;
        }
        input_.Keep(std::move(*line));
    }
    input_.CloseBox();
    events_.WriteAnswer(answer);
    return answer;
}

void HeadlessBoxHost::BeforeExit(int code) {
    events_.WriteExit(code);
}

}  // namespace ui::headless

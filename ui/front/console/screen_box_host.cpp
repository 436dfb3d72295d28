// Boxes in the screen.
#include "ui/front/console/screen_box_host.h"

namespace ui::console {

int ScreenBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::lock_guard lock(boxMutex_);
    const int answer = input_.AnswerBox(
        flags, [&] { screen_.ShowBox({caption, text, platform::IsQuestion(flags), platform::CurrentBoxButtonLabels()}); });
    screen_.CloseBox();
    return answer;
}

void ScreenBoxHost::BeforeExit(int) { screen_.Close(); }

}  // namespace ui::console

// Box answers from lines, for the screen.
#include "ui/front/console/line_player_input.h"

#include "ui/front/console/line_answers.h"

namespace ui::console {

int LinePlayerInput::AnswerBox(unsigned flags, const std::function<void()>& show) {
    lines_.OpenBox();
    show();
    // The screen shows the prompt for as long as the box is open: nothing to ask again.
    const LineAnswer answer = AnswerFromLines(lines_, flags, [] {});
    lines_.CloseBox();
    return answer.answer;
}

}  // namespace ui::console

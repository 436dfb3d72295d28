// Player input as lines: skin commands and box answers typed one a line.
#pragma once

#include <istream>

#include "ui/front/console/player_input.h"
#include "ui/front/line_input.h"

namespace ui::console {

// Lines of `in` as LineInput routes them; a box takes them as AnswerFromLines reads them. For a
// screen on a terminal whose input is not a terminal (a pipe, a file).
class LinePlayerInput : public PlayerInput {
public:
    explicit LinePlayerInput(std::istream& in) : lines_(in) {}
    void Attach(platform::MessageTarget& dialog) override { lines_.Attach(dialog); }
    int AnswerBox(unsigned flags, const std::function<void()>& show) override;

private:
    LineInput lines_;
};

}  // namespace ui::console

// Where the screen front-end's player input comes from: the keys of a terminal, or lines.
#pragma once

#include <functional>

#include "platform/message_target.h"

namespace ui::console {

// Turns what the player gives into skin commands for the dialog and answers for boxes. Made by
// the screen front-end and kept for the process; thread-safe, one box at a time.
class PlayerInput {
public:
    virtual ~PlayerInput() = default;
    // From now on, commands go to `dialog` as MsgSkinCommand, and MsgInputEnded follows the last.
    virtual void Attach(platform::MessageTarget& dialog) = 0;
    // Routes the input to a box with these flags, calls `show` (from then on an answer belongs to
    // the box), and waits for the answer: IDOK, IDYES or IDNO. While the box is open nothing
    // reaches the dialog. Without further input a question is answered No and any other box OK.
    virtual int AnswerBox(unsigned flags, const std::function<void()>& show) = 0;
};

}  // namespace ui::console

// Answers to a box read from input lines.
#pragma once

#include <functional>

#include "ui/front/line_input.h"

namespace ui::console {

struct LineAnswer {
    int answer;         // IDOK, IDYES or IDNO
    bool inputEnded;    // no line came: the answer is the one for the end of input
};

// Reads lines for a box `in` has open until one answers it: any line closes an OK box; a question
// takes "y"/"yes" or "n"/"no" and asks again after any other line (which is dropped). `ask` is
// called before each read. At the end of input a question is answered No and any other box OK.
LineAnswer AnswerFromLines(LineInput& in, unsigned flags, const std::function<void()>& ask);

}  // namespace ui::console

// The headless front-end: JSON Lines on an output stream, commands and answers from an input stream.
#pragma once

#include <istream>
#include <ostream>

#include "ui/front/headless/event_writer.h"
#include "ui/front/headless/headless_box_host.h"
#include "ui/front/headless/headless_skin.h"
#include "ui/front/headless/launch_events.h"
#include "ui/front/line_front_end.h"

namespace ui::headless {

// The front-end for automation and tests. Made by main over stdin and stdout and kept for the
// whole process; see HeadlessBoxHost for threads and failures.
class HeadlessFrontEnd : public LineFrontEnd {
public:
    HeadlessFrontEnd(std::istream& in, std::ostream& out)
        : LineFrontEnd(in), events_(out), boxes_(input_, events_), skin_(events_), launches_(events_) {
        Assemble(boxes_, skin_, launches_);
    }

private:
    EventWriter events_;
    HeadlessBoxHost boxes_;
    HeadlessSkin skin_;
    LaunchEvents launches_;
};

}  // namespace ui::headless

// The console front-end as plain lines: boxes as prompts, the run's texts one a line, progress
// lines a few a second.
#pragma once

#include <istream>
#include <ostream>

#include "ui/front/console/console_box_host.h"
#include "ui/front/console/console_skin.h"
#include "ui/front/console/launch_note.h"
#include "ui/front/console/terminal_text.h"
#include "ui/front/line_front_end.h"
#include "ui/front/throttled_lines.h"

namespace ui::console {

// Prints each launch as its LaunchNote.
class ConsoleLaunches : public platform::LaunchListener {
public:
    explicit ConsoleLaunches(ThrottledLines& lines) : lines_(lines) {}
    void Launched(const platform::LaunchReport& launch) override { lines_.WriteNow(LaunchNote(launch)); }

private:
    ThrottledLines& lines_;
};

// The boxes of another host, each after the progress lines kept back before it; the same before
// the process ends.
class LinesFirstBoxHost : public platform::BoxHostAfter {
public:
    LinesFirstBoxHost(ThrottledLines& lines, platform::BoxHost& boxes)
        : BoxHostAfter(boxes, [&lines] { lines.Flush(); }) {}
};

// The console front-end where the output is not a terminal (a pipe, a file, a terminal without
// cursor addressing): no escape sequences, only lines. Typed lines are skin commands ("Btn",
// "close", ...) or box answers.
class PlainFrontEnd : public LineFrontEnd {
public:
    PlainFrontEnd(std::istream& in, std::ostream& out)
        : LineFrontEnd(in),
          lines_(out, ThrottledLines::kInterval),
          boxes_(input_, out),
          linesFirst_(lines_, boxes_),
          skin_(lines_),
          launches_(lines_) {
        Assemble(linesFirst_, skin_, launches_);
    }
    void TellPlayer(const std::string& note) override { lines_.WriteNow(PrintableText(note)); }

private:
    // First: it outlives whoever writes to it, and writes what it kept back when it goes.
    ThrottledLines lines_;
    ConsoleBoxHost boxes_;
    LinesFirstBoxHost linesFirst_;
    ConsoleSkin skin_;
    ConsoleLaunches launches_;
};

}  // namespace ui::console

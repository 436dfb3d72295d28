// The console front-end as plain lines: boxes as prompts, the run's texts one a line.
#pragma once

#include <istream>
#include <ostream>

#include "ui/front/console/console_box_host.h"
#include "ui/front/console/console_skin.h"
#include "ui/front/console/launch_note.h"
#include "ui/front/console/terminal_text.h"
#include "ui/front/line_front_end.h"

namespace ui::console {

// Prints each launch as its LaunchNote.
class ConsoleLaunches : public platform::LaunchListener {
public:
    explicit ConsoleLaunches(std::ostream& out) : out_(out) {}
    void Launched(const platform::LaunchReport& launch) override { out_ << LaunchNote(launch) << std::endl; }

private:
    std::ostream& out_;
};

// The console front-end where the output is not a terminal (a pipe, a file, a terminal without
// cursor addressing): no escape sequences, only lines. Typed lines are skin commands ("Btn",
// "close", ...) or box answers.
class PlainFrontEnd : public LineFrontEnd {
public:
    PlainFrontEnd(std::istream& in, std::ostream& out)
        : LineFrontEnd(in), out_(out), boxes_(input_, out), skin_(out), launches_(out) {
        Assemble(boxes_, skin_, launches_);
    }
    void TellPlayer(const std::string& note) override { out_ << PrintableText(note) << std::endl; }

private:
    std::ostream& out_;
    ConsoleBoxHost boxes_;
    ConsoleSkin skin_;
    ConsoleLaunches launches_;
};

}  // namespace ui::console

// The console front-end: boxes as terminal prompts, the run's texts as plain lines.
#pragma once

#include <istream>
#include <ostream>

#include "platform/skin_player.h"
#include "ui/front/console/console_box_host.h"
#include "ui/front/console/console_skin.h"
#include "ui/front/front_end.h"
#include "ui/front/line_input.h"

namespace ui::console {

// Prints each launch as "started FILE PARAMETERS".
class ConsoleLaunches : public platform::LaunchListener {
public:
    explicit ConsoleLaunches(std::ostream& out) : out_(out) {}
    void Launched(const std::string& target, const std::string& parameters, const std::string&,
                  int result) override {
        out_ << (result > 32 ? "started " : "could not start ") << target << ' ' << parameters
             << std::endl;
    }

private:
    std::ostream& out_;
};

// The front-end for a terminal without a display. Made by main over stdin and stdout and kept
// for the whole process. Typed lines are skin commands ("Btn", "close", ...) or box answers.
class ConsoleFrontEnd : public FrontEnd {
public:
    ConsoleFrontEnd(std::istream& in, std::ostream& out)
        : input_(in), boxes_(input_, out), skin_(out), launches_(out) {}
    platform::BoxHost& Boxes() override { return boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }
    platform::LaunchListener& Launches() override { return launches_; }
    Skin& SkinMovie() override { return skin_; }
    void AttachDialog(platform::MessageTarget& dialog) override { input_.Attach(dialog); }

private:
    LineInput input_;
    ConsoleBoxHost boxes_;
    ConsoleSkin skin_;
    ConsoleLaunches launches_;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
};

}  // namespace ui::console

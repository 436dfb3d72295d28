// The console front-end: boxes as terminal prompts.
#pragma once

#include <istream>
#include <ostream>

#include "platform/skin_player.h"
#include "ui/front/console/console_box_host.h"
#include "ui/front/front_end.h"

namespace ui::console {

// The front-end for a terminal without a display. Made by main over stdin and stdout and kept
// for the whole process; see ConsoleBoxHost for threads and failures.
class ConsoleFrontEnd : public FrontEnd {
public:
    ConsoleFrontEnd(std::istream& in, std::ostream& out) : boxes_(in, out) {}
    platform::BoxHost& Boxes() override { return boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }

private:
    ConsoleBoxHost boxes_;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
};

}  // namespace ui::console

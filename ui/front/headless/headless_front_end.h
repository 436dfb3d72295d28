// The headless front-end: JSON Lines on an output stream, commands and answers from an input stream.
#pragma once

#include <istream>
#include <ostream>

#include "platform/skin_player.h"
#include "ui/front/front_end.h"
#include "ui/front/headless/event_writer.h"
#include "ui/front/headless/headless_box_host.h"
#include "ui/front/headless/headless_skin.h"
#include "ui/front/headless/launch_events.h"
#include "ui/front/line_input.h"

namespace ui::headless {

// The front-end for automation and tests. Made by main over stdin and stdout and kept for the
// whole process; see HeadlessBoxHost for threads and failures.
class HeadlessFrontEnd : public FrontEnd {
public:
    HeadlessFrontEnd(std::istream& in, std::ostream& out)
        : input_(in), events_(out), boxes_(input_, events_), skin_(events_), launches_(events_) {}
    platform::BoxHost& Boxes() override { return boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }
    platform::LaunchListener& Launches() override { return launches_; }
    Skin& SkinMovie() override { return skin_; }
    void AttachDialog(platform::MessageTarget& dialog) override { input_.Attach(dialog); }

private:
    LineInput input_;
    EventWriter events_;
    HeadlessBoxHost boxes_;
    HeadlessSkin skin_;
    LaunchEvents launches_;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
};

}  // namespace ui::headless

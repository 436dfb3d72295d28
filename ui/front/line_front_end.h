// What the front-ends that read commands and answers as lines have in common.
#pragma once

#include <istream>

#include "platform/message_box.h"
#include "platform/shell_execute.h"
#include "platform/skin_player.h"
#include "ui/front/front_end.h"
#include "ui/front/line_input.h"

namespace ui {

// A front-end fed by the lines of an input stream (LineInput), with the built-in skin player.
// The subclass owns its boxes, skin and launch listener and hands them over with Assemble in its
// constructor.
class LineFrontEnd : public FrontEnd {
public:
    platform::BoxHost& Boxes() override { return *boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }
    platform::LaunchListener& Launches() override { return *launches_; }
    Skin& SkinMovie() override { return *skin_; }
    void AttachDialog(platform::MessageTarget& dialog) override { input_.Attach(dialog); }

protected:
    explicit LineFrontEnd(std::istream& in) : input_(in) {}
    void Assemble(platform::BoxHost& boxes, Skin& skin, platform::LaunchListener& launches) {
        boxes_ = &boxes;
        skin_ = &skin;
        launches_ = &launches;
    }

    LineInput input_;

private:
    platform::BoxHost* boxes_ = nullptr;
    Skin* skin_ = nullptr;
    platform::LaunchListener* launches_ = nullptr;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
};

}  // namespace ui

// What every front-end gives the start-up: its message boxes and its skin player.
#pragma once

#include <cstdint>

#include "platform/message_box.h"
#include "platform/message_target.h"
#include "platform/shell_execute.h"
#include "platform/skin_player.h"
#include "ui/front/skin.h"

namespace ui {

// A front-end hosting the skin. Made once by main for the whole process; its box host is
// installed process-wide and may be used from any thread, its player registry on the main thread.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual platform::BoxHost& Boxes() = 0;
    virtual platform::SkinPlayerRegistry& SkinPlayers() = 0;
    // Told about every launch of another program.
    virtual platform::LaunchListener& Launches() = 0;
    // The skin the dialog plays (UI thread).
    virtual Skin& SkinMovie() = 0;
    // From now on, delivers the player's commands to `dialog` as MsgSkinCommand, and
    // MsgInputEnded once no more can come. Commands given before are delivered at once.
    virtual void AttachDialog(platform::MessageTarget& dialog) = 0;
};

// Version the built-in front-ends report for the skin player they host. They implement the skin
// contract themselves (JSON lines, a terminal), so no old Flash-era player is ever in use; a
// value far above the 0x70000 limit keeps the start-up check from loading and registering a
// plug-in in place of a player that is already current.
inline constexpr std::int32_t kBuiltInSkinPlayerVersion = 0x0B000000;

}  // namespace ui

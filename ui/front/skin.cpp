// Skin commands carried by window messages, and the skin's progress names.
#include "ui/front/skin.h"

#include <utility>

namespace ui {

bool ShowsProgress(std::string_view variableOrClip) {
    for (const std::string_view name : {"p1", "p2", "pm1", "pm2", kAmountVariable, kSpeedVariable, kTimeLeftVariable}) {
        if (variableOrClip == name) return true;
    }
    return false;
}

void PostSkinCommand(platform::MessageTarget& dialog, SkinCommand command) {
    dialog.PostText(MsgSkinCommand, std::move(command.command), std::move(command.argument));
}

}  // namespace ui

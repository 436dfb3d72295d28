// Skin commands carried by window messages.
#include "ui/front/skin.h"

#include <utility>

namespace ui {

void PostSkinCommand(platform::MessageTarget& dialog, SkinCommand command) {
    dialog.PostText(MsgSkinCommand, std::move(command.command), std::move(command.argument));
}

}  // namespace ui

// Screen skin.
#include "ui/front/console/screen_skin.h"

#include "ui/front/skin_layout.h"

namespace ui::console {

std::string ScreenSkin::TGetProperty(const std::string& target, int property) {
    return ShippedSkinProperty(target, property);
}

}  // namespace ui::console

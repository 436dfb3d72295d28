// Skin commands carried by window messages.
#include "ui/front/skin.h"

#include <cstdint>

namespace ui {

std::uint64_t SkinCommandParam(SkinCommand command) {
    return reinterpret_cast<std::uintptr_t>(new SkinCommand(std::move(command)));
}

std::unique_ptr<SkinCommand> TakeSkinCommand(std::uint64_t wParam) {
    return std::unique_ptr<SkinCommand>(
        reinterpret_cast<SkinCommand*>(static_cast<std::uintptr_t>(wParam)));
}

}  // namespace ui

// The start-up check that a usable skin player is installed (the Flash player check).
#pragma once

#include <cstdint>

#include "platform/skin_player.h"

// The oldest player version that needs the local plug-in registered: versions up to and
// including it are too old.
inline constexpr std::int32_t kOldestUnusablePlayerVersion = 0x70000;

// Makes sure the registry has a usable player: fails at site 56 when the registry cannot be
// initialised and at 62 when no player can be made; a player newer than 0x70000 ends the check.
// An older one makes it load ModuleDir + "flash.ocx" (site 73 when it cannot be loaded) and call
// its "DllRegisterServer" (site 77 when there is none). Failures end the process through
// FatalExit (module "Updater"). Main thread.
void CheckSkinPlayer(platform::SkinPlayerRegistry& registry);

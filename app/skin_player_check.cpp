// The skin-player check and the old player's self-registration.
#include "app/skin_player_check.h"

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/updater_config.h"
#include "platform/plugin_library.h"

namespace {

// DllRegisterServer of the local player plug-in; its result is not used.
using RegisterServerFunction = int (*)();

}  // namespace

void CheckSkinPlayer(platform::SkinPlayerRegistry& registry) {
    if (!registry.Initialize()) FatalExit("Updater", 56, UpdaterConfig.FailedFlashPlayerInit);
    if (!registry.CreatePlayer()) FatalExit("Updater", 62, UpdaterConfig.FailedFlashPlayerInit);
    if (registry.QueryVersionAndRelease() > kOldestUnusablePlayerVersion) return;

    platform::PluginLibrary plugin;
    if (!plugin.Load(ModuleDir + "flash.ocx")) {
        FatalExit("Updater", 73, UpdaterConfig.CannotOpenFlashOCX);
    }
    void* entry = plugin.Find("DllRegisterServer");
    if (entry == nullptr) FatalExit("Updater", 77, UpdaterConfig.FailedFlashPlayerInit);
    reinterpret_cast<RegisterServerFunction>(entry)();
    registry.Uninitialize();
}

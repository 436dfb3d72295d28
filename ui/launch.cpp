// Starting the game, its option tool and the home page through the shell.
#include "ui/launch.h"

#include <string>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/path_case.h"
#include "platform/shell_execute.h"
#include "ui/game_runner.h"

namespace ui {
namespace {

// The game's folder and its files as the installation spells them, which may differ in letter
// case from the names the program uses.
std::string ReleaseDir() { return platform::ResolvePathCase(ModuleDir, "release") + "/"; }
std::string ReleaseFile(const std::string& name) {
    return platform::ResolvePathCase(ModuleDir, "release/" + name);
}

}  // namespace

void LaunchGame() {
    const std::string parameters = "-SERVICE -WINDOWMODE " + std::to_string(UpdaterOptions.WindowMode.load());
    const std::string game = ReleaseFile("vy.exe");
    const auto runner = RunnerFor(game);
    if (!runner) FatalExit("UpdaterDlg", 311, WithCause(UpdaterConfig.CannotRunVy_exe, kNoRunnerCause));
    if (platform::ShellExecute(game, parameters, ReleaseDir(), *runner) <= 32) {
        FatalExit("UpdaterDlg", 311, UpdaterConfig.CannotRunVy_exe);
    }
}

void OpenOptionTool() {
    const std::string tool = ReleaseFile("vyConfig.exe");
    if (const auto runner = RunnerFor(tool)) platform::ShellExecute(tool, "", ReleaseDir(), *runner);
}

void OpenHomePage() { platform::ShellExecute(UpdaterConfig.Home, "", ""); }

}  // namespace ui

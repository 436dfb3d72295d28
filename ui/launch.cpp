// Starting the game, its option tool and the home page through the shell.
#include "ui/launch.h"

#include <string>

#include "settings/app_globals.h"
#include "settings/fatal_exit.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/file_status.h"
#include "platform/path_case.h"
#include "platform/program_search.h"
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

std::string OpenOptionTool() {
    const std::string tool = ReleaseFile("vyConfig.exe");
    const auto status = platform::GetFileStatus(tool);
    if (!status || status->kind != platform::FileKind::Regular) {
        return "There is no option tool to open: " + tool + " does not exist.";
    }
    const auto runner = RunnerFor(tool);
    if (!runner) return "The option tool " + tool + " cannot be opened. " + kNoRunnerCause;
    platform::ShellExecute(tool, "", ReleaseDir(), *runner);
    return {};
}

std::string OpenHomePage() {
    const std::string& home = UpdaterConfig.Home;
    if (home.find("://") == std::string::npos) {
        return "There is no home page to open: the Home address \"" + home + "\" in updater.config.xml is not an address.";
    }
    if (!platform::FindProgramOnPath("xdg-open")) {
        return "The home page " + home + " cannot be opened here: no xdg-open to hand it to a browser.";
    }
    platform::ShellExecute(home, "", "");
    return {};
}

}  // namespace ui

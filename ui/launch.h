// Starting the game, the game's option tool and the home page.
#pragma once

#include <string>

namespace ui {

// Starts ModuleDir + "release/vy.exe" with "-SERVICE -WINDOWMODE <WindowMode option>" in
// ModuleDir + "release/", a Windows program through its runner (RunnerFor). A failure ends the
// process through FatalExit (module "UpdaterDlg", site 311, the CannotRunVy_exe text; with no
// runner for a Windows game, its cause on a line of its own). The caller ends the process
// afterwards. Any thread.
void LaunchGame();
// Starts ModuleDir + "release/vyConfig.exe" in ModuleDir + "release/" the same way. Returns why
// nothing was started when there is nothing to start (no such file, no runner for it), for the
// front-end to tell the player; "" once it was handed to the system (whose result the launch
// listener hears). Never a box: the run goes on either way.
std::string OpenOptionTool();
// Opens the configured Home address with the desktop's handler (xdg-open). Returns why nothing
// was opened when the address is none (no "scheme://") or no handler is installed; else "".
std::string OpenHomePage();

}  // namespace ui

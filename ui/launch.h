// Starting the game, the game's option tool and the home page.
#pragma once

namespace ui {

// Starts ModuleDir + "release/vy.exe" with "-SERVICE -WINDOWMODE <WindowMode option>" in
// ModuleDir + "release/", a Windows program through its runner (RunnerFor). A failure ends the
// process through FatalExit (module "UpdaterDlg", site 311, the CannotRunVy_exe text; with no
// runner for a Windows game, its cause on a line of its own). The caller ends the process
// afterwards. Any thread.
void LaunchGame();
// Starts ModuleDir + "release/vyConfig.exe" in ModuleDir + "release/" the same way; failures are
// not reported.
void OpenOptionTool();
// Opens the configured Home address with the desktop's handler; failures are not reported.
void OpenHomePage();

}  // namespace ui

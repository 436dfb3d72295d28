// Entry point of the updater: command line, front-end, start-up, exit.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/updater_app.h"
#include "platform/exit_process.h"
#include "platform/process_list.h"
#include "ui/front/console/console_front_end.h"
#include "ui/front/headless/headless_front_end.h"
#include "ui/updater_dlg.h"

namespace {

std::unique_ptr<ui::FrontEnd> MakeFrontEnd(FrontEndKind kind) {
    if (kind == FrontEndKind::Default) {
        kind = ::isatty(STDOUT_FILENO) ? FrontEndKind::Console : FrontEndKind::Headless;
    }
    if (kind == FrontEndKind::Console) return std::make_unique<ui::console::ConsoleFrontEnd>(std::cin, std::cout);
    return std::make_unique<ui::headless::HeadlessFrontEnd>(std::cin, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "updater: %s\n", commandLine.error.c_str());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("updater %s\n", UPDATER_VERSION);
        return 0;
    }
    if (commandLine.frontEnd == FrontEndKind::Gtk) {
        std::fprintf(stderr, "updater: the gtk front-end is not part of this build\n");
        return 2;
    }

    const auto frontEnd = MakeFrontEnd(commandLine.frontEnd);
    platform::SetBoxHost(&frontEnd->Boxes());
    platform::SetLaunchListener(&frontEnd->Launches());
    const platform::ProcProcessLister processes;
    CUpdaterApp app;
    app.InitInstance(commandLine, {frontEnd->SkinPlayers(), processes});
    ui::CUpdaterDlg dialog(*frontEnd);
    ui::CatchingUpBoxHost boxes(frontEnd->Boxes(), dialog);
    platform::SetBoxHost(&boxes);
    dialog.DoModal();
    platform::ExitProcess(app.ExitInstance());
}

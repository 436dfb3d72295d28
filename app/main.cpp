// Entry point of the updater: command line, front-end, start-up, exit.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/updater_app.h"
#include "app/window_module.h"
#include "platform/exit_process.h"
#include "platform/process_list.h"
#include "platform/terminal.h"
#include "settings/exit_codes.h"
#include "ui/front/console/console_front_end.h"
#include "ui/front/headless/headless_front_end.h"
#include "ui/updater_dlg.h"

namespace {

#ifdef UPDATER_WITH_GTK
constexpr bool kGtkBuiltIn = true;
#else
constexpr bool kGtkBuiltIn = false;
#endif

bool DisplayNamed() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The window when its module loads and there is a display to show it on (nullptr otherwise,
// `failure` saying why).
std::unique_ptr<ui::FrontEnd> OpenWindow([[maybe_unused]] std::string& failure) {
#ifdef UPDATER_WITH_GTK
    // Tests drive the window through stdin and stdout when they ask for it.
    const char* probe = std::getenv("UPDATER_GTK_PROBE");
    return OpenWindowModule(WindowModuleCandidates(UPDATER_MODULE_DIR), probe != nullptr && std::string(probe) == "1",
                            std::cin, std::cout, failure);
#else
    return nullptr;
#endif
}

// The front-end the command line and the session call for; `name` says which one it is.
std::unique_ptr<ui::FrontEnd> MakeFrontEnd(FrontEndKind kind, std::string& name) {
    name = "gtk";
    if (kind == FrontEndKind::Gtk || (kind == FrontEndKind::Default && kGtkBuiltIn && DisplayNamed())) {
        std::string failure;
        if (auto window = OpenWindow(failure)) return window;
        if (kind == FrontEndKind::Gtk) {
            std::fprintf(stderr, "updater: the gtk front-end: %s\n", failure.c_str());
            return nullptr;
        }
    }
    if (kind == FrontEndKind::Default) {
        const bool terminal = platform::IsTerminal(platform::StandardStream::Output);
        kind = terminal ? FrontEndKind::Console : FrontEndKind::Headless;
    }
    name = kind == FrontEndKind::Console ? "console" : "headless";
    if (kind == FrontEndKind::Console) return std::make_unique<ui::console::ConsoleFrontEnd>(std::cin, std::cout);
    return std::make_unique<ui::headless::HeadlessFrontEnd>(std::cin, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "updater: %s\n", commandLine.error.c_str());
        return kExitBadCommandLine;
    }
    for (const std::string& argument : commandLine.unknown) {
        std::fprintf(stderr, "%s\n", UnknownArgumentWarning(argument).c_str());
    }
    if (commandLine.help) {
        std::fputs(CommandLineHelp(kGtkBuiltIn).c_str(), stdout);
        return kExitSuccess;
    }
    if (commandLine.version) {
        std::printf("updater %s\n", UPDATER_VERSION);
        return kExitSuccess;
    }
    if (commandLine.frontEnd == FrontEndKind::Gtk && !kGtkBuiltIn) {
        std::fprintf(stderr, "updater: the gtk front-end is not part of this build\n");
        return kExitBadCommandLine;
    }

    std::string frontEndName;
    const auto frontEnd = MakeFrontEnd(commandLine.frontEnd, frontEndName);
    if (!frontEnd) return kExitBadCommandLine;
    platform::SetBoxHost(&frontEnd->Boxes());
    platform::SetLaunchListener(&frontEnd->Launches());
    const platform::ProcProcessLister processes;
    CUpdaterApp app;
    app.InitInstance(commandLine, {frontEnd->SkinPlayers(), processes},
                     std::string("updater ") + UPDATER_VERSION + ", front-end " + frontEndName);
    ui::CUpdaterDlg dialog(*frontEnd);
    ui::CatchingUpBoxHost boxes(frontEnd->Boxes(), dialog);
    platform::SetBoxHost(&boxes);
    const int outcome = dialog.DoModal();
    const int code = app.ExitInstance(outcome);
    platform::ExitProcess(code, ExitCodeMeaning(code));
}

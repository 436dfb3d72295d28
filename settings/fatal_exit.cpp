// FatalExit and SystemErrorExit.
#include "settings/fatal_exit.h"

#include <cerrno>

#include "platform/exit_process.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/module_path.h"
#include "platform/process_end_hook.h"
#include "platform/system_error_text.h"
#include "settings/exit_codes.h"

void ShowFatalBox(int site, const std::string& text) {
    // A pending quit request would close the box at once on a real message loop; keep it aside
    // so the box is seen, then give it back.
    auto& queue = platform::CurrentThreadQueue();
    const auto quit = queue.TakeMessage(platform::WM_QUIT);
    platform::MessageBox(text + " (" + std::to_string(site) + ")", platform::ApplicationName(),
                         platform::kFailureBoxFlags);
    if (quit) queue.PostMessage(platform::WM_QUIT, quit->wParam, quit->lParam);
}

std::string WithCause(const std::string& text, const std::string& cause) {
    return cause.empty() ? text : text + "\n" + cause;
}

void FatalExit(const char* /*module*/, int site, const std::string& text) {
    platform::SettleBeforeProcessEnd();
    ShowFatalBox(site, text);
    platform::ExitProcess(kExitFatalBox, ExitCodeMeaning(kExitFatalBox));
}

std::string SystemErrorMessage(const char* operation, int error) {
    return std::string(operation) + " failed with error " + std::to_string(error) + ": " +
           platform::SystemErrorText(error);
}

void SystemErrorExit(const char* operation) { SystemErrorExit(operation, errno); }

void SystemErrorExit(const char* operation, int error) {
    platform::SettleBeforeProcessEnd();
    platform::MessageBox(SystemErrorMessage(operation, error), "Error", platform::MB_OK);
    platform::ExitProcess(SystemErrorExitCode(error), ExitCodeMeaning(SystemErrorExitCode(error)));
}

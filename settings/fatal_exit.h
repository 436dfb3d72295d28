// The two ways a failure ends the updater: a configured message (FatalExit) or a system error.
#pragma once

#include <string>

// Settles the helper threads (platform::SettleBeforeProcessEnd), then shows `text` followed by
// " (site)" in a failure box (0x50030) captioned with the application's name, then ends the
// process with kExitFatalBox without running destructors. A quit request pending on the calling
// thread's queue is taken off while the box shows and posted again after it. `module` names the
// calling source module; it is not shown. Any thread.
[[noreturn]] void FatalExit(const char* module, int site, const std::string& text);

// `text` with `cause` on a line of its own after it, the way a failure box names what went wrong
// below the configured message; `text` alone when `cause` is empty.
std::string WithCause(const std::string& text, const std::string& cause);

// The box part of FatalExit, without the exit: steps before the process ends.
void ShowFatalBox(int site, const std::string& text);

// Settles the helper threads, then reports the failed system call named by `operation`
// ("CFileFinder::Find()") with the current errno: "<operation> failed with error <n>: <system
// text>" in a plain OK box captioned "Error", then ends the process with
// SystemErrorExitCode(errno) (exit_codes.h). Any thread.
[[noreturn]] void SystemErrorExit(const char* operation);
// The same for a call that failed with `error`.
[[noreturn]] void SystemErrorExit(const char* operation, int error);

// The text SystemErrorExit shows for `error`.
std::string SystemErrorMessage(const char* operation, int error);

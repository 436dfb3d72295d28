// The updater's exit codes: what a script, a game launcher or a store learns from the process.
#pragma once

// 0 is success: the game was started, or the player closed the updater after a completed run.
// A failed system call ends with its errno (1 to 199; Linux's are far below 200), so the fixed
// codes of the other outcomes start above that range.
inline constexpr int kExitSuccess = 0;
// A failure box with a configured message (FatalExit), a missing --dir directory included.
inline constexpr int kExitFatalBox = 200;
// The player closed the updater (or, headless, input ended) before a run had completed: the game
// is not up to date.
inline constexpr int kExitClosedBeforeComplete = 201;
// The command line cannot be used (an option lacks its value, an unknown front-end, a front-end
// this build or this session cannot open).
inline constexpr int kExitBadCommandLine = 202;
// updater --verify: something the index names is damaged or missing (and reported by name).
inline constexpr int kExitDamaged = 1;
// updater --verify: the release index of the installed revision cannot be had (no revision
// installed, the server has none, it cannot be fetched, or it is refused).
inline constexpr int kExitNoIndex = 203;

// The exit code of a system error `error`: the errno itself, or 1 when it is 0 or does not fit
// below the fixed codes (a failure never exits as success).
constexpr int SystemErrorExitCode(int error) {
    return error > 0 && error < kExitFatalBox ? error : 1;
}

// What an exit code tells, in a few words (the run log's last line).
constexpr const char* ExitCodeMeaning(int code) {
    switch (code) {
        case kExitSuccess: return "success";
        case kExitFatalBox: return "a failure box ended the updater";
        case kExitClosedBeforeComplete: return "closed before the run completed";
        case kExitBadCommandLine: return "the command line cannot be used";
        default: return "a system call failed";
    }
}

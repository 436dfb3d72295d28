// Times update::RecoverStaging alone on an installation: the repair every run makes before it
// contacts the server. Prints the elapsed wall time of the call in seconds.
//
//   bench_recover_staging DIR [--pauses]
//
// Without --pauses the fixed pauses are turned off (UPDATER_NO_PAUSES=1), so only the walks are
// timed; with it they are kept, so a second run shows what they add.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/discarding_run_events.h"
#include "settings/app_globals.h"
#include "update/run_events.h"
#include "update/run_state.h"
#include "update/staging_passes.h"

int main(int argc, char** argv) {
    const bool keepPauses = argc == 3 && std::strcmp(argv[2], "--pauses") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !keepPauses)) {
        std::fprintf(stderr, "usage: %s DIR [--pauses]\n", argv[0]);
        return 2;
    }
    // Before anything reads it: the pause switch is read once and kept.
    if (!keepPauses) ::setenv("UPDATER_NO_PAUSES", "1", 1);
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::canonical(argv[1], error);
    if (error || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "%s: not a directory: %s\n", argv[0], argv[1]);
        return 2;
    }
    ModuleDir = dir.string() + "/";

    DiscardingRunEvents events;
    update::RunState run(events);
    const auto start = std::chrono::steady_clock::now();
    update::RecoverStaging(run);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("RecoverStaging %.6f s%s\n", elapsed.count(), keepPauses ? " (with pauses)" : "");
    return 0;
}

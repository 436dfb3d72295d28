// Times update::ApplyArchive alone: one revision's archive extracted into an installation as the
// update run applies it (letter case matched against what is there). Prints the elapsed wall
// time of the call in seconds.
//
//   bench_apply_archive DIR REVISION
//
// DIR holds REVISION.zip; the fixed pauses are turned off (UPDATER_NO_PAUSES=1).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/discarding_run_events.h"
#include "settings/app_globals.h"
#include "update/patch_application.h"
#include "update/run_events.h"
#include "update/run_state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR REVISION\n", argv[0]);
        return 2;
    }
    ::setenv("UPDATER_NO_PAUSES", "1", 1);
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::canonical(argv[1], error);
    if (error || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "%s: not a directory: %s\n", argv[0], argv[1]);
        return 2;
    }
    ModuleDir = dir.string() + "/";
    const auto revision = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));

    DiscardingRunEvents events;
    update::RunState run(events);
    const auto start = std::chrono::steady_clock::now();
    const update::ApplyResult result = update::ApplyArchive(run, update::PatchVolume{true, revision, 0});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (result != update::ApplyResult::Applied) {
        std::fprintf(stderr, "%s: %u.zip was not applied\n", argv[0], revision);
        return 1;
    }
    std::printf("ApplyArchive %.6f s\n", elapsed.count());
    return 0;
}

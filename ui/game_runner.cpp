// Runners for the game's Windows programs.
#include "ui/game_runner.h"

#include "platform/command_line_words.h"
#include "platform/executable_format.h"
#include "platform/program_search.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"

namespace ui {

const char* const kNoRunnerCause =
    "No program to run Windows programs was found: install Wine, or name one with the GameRunner key in "
    "updater.config.xml.";

std::optional<platform::Runner> RunnerFor(const std::string& program) {
    platform::Runner runner;
    if (!platform::IsWindowsExecutable(program)) return runner;
    runner.words = platform::SplitCommandLine(UpdaterConfig.GameRunner);
    if (runner.words.empty()) {
        const auto wine = platform::FindProgramOnPath("wine");
        if (!wine) return std::nullopt;
        runner.words = {*wine};
    }
    if (!UpdaterConfig.WinePrefix.empty()) {
        const std::string& prefix = UpdaterConfig.WinePrefix;
        runner.environment.emplace_back("WINEPREFIX", prefix.front() == '/' ? prefix : ModuleDir + prefix);
    }
    return runner;
}

}  // namespace ui

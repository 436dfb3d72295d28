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

std::optional<ProgramStart> HowToStart(const std::string& program) {
    ProgramStart start;
    if (!platform::IsWindowsExecutable(program)) return start;
    start.runner.words = platform::SplitCommandLine(UpdaterConfig.GameRunner);
    if (start.runner.words.empty()) {
        const auto wine = platform::FindProgramOnPath("wine");
        if (!wine) return std::nullopt;
        start.runner.words = {*wine};
    }
    if (!UpdaterConfig.WinePrefix.empty()) {
        const std::string& prefix = UpdaterConfig.WinePrefix;
        start.runner.environment.emplace_back("WINEPREFIX", prefix.front() == '/' ? prefix : ModuleDir + prefix);
    }
    return start;
}

}  // namespace ui

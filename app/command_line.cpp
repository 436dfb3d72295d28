// Command-line parsing.
#include "app/command_line.h"

#include "platform/collation.h"
#include "settings/download_rate.h"
#include "settings/exit_codes.h"

namespace {

bool IsManualSwitch(const std::string& argument) {
    std::string word = argument;
    if (!word.empty() && (word.front() == '/' || word.front() == '-')) word.erase(0, 1);
    return platform::LowerAscii(word) == "manualy";
}

std::optional<FrontEndKind> FrontEndNamed(const std::string& name) {
    if (name == "gtk") return FrontEndKind::Gtk;
    if (name == "console") return FrontEndKind::Console;
    if (name == "headless") return FrontEndKind::Headless;
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.words = arguments;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help") {
            line.help = true;
        } else if (argument == "--verify") {
            line.verify = true;
        } else if (argument == "--repair") {
            line.repair = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--dir") {
            if (!hasValue) {
                line.error = "--dir needs a directory";
                return line;
            }
            line.directory = arguments[++i];
        } else if (argument == "--ui") {
            const auto kind = hasValue ? FrontEndNamed(arguments[i + 1]) : std::nullopt;
            if (!kind) {
                line.error = "--ui needs one of gtk, console, headless";
                return line;
            }
            line.frontEnd = *kind;
            ++i;
        } else if (argument == "--limit-rate") {
            const auto rate = hasValue ? ParseDownloadRate(arguments[i + 1]) : std::nullopt;
            if (!rate) {
                line.error = std::string("--limit-rate needs ") + kDownloadRateRule;
                return line;
            }
            line.limitRate = *rate;
            ++i;
        } else if (IsManualSwitch(argument)) {
            line.manualMode = true;
        } else {
            line.unknown.push_back(argument);
        }
    }
    return line;
}

std::string UnknownArgumentWarning(const std::string& argument) {
    return "updater: ignoring the unknown argument '" + argument + "' (see --help)";
}

std::string CommandLineHelp(bool gtkBuiltIn) {
    std::string help = std::string("Usage: updater [manualy] [--verify|--repair] [--dir DIR] [--ui ") +
                       (gtkBuiltIn ? "gtk|" : "") + "console|headless]\n" +
                       "               [--limit-rate RATE]\n" +
        "Brings the installed game up to date and starts it.\n"
        "\n"
        "  manualy     update from the patch files placed in the installation directory\n"
        "              (also /manualy or -manualy, in any letter case)\n"
        "  --dir DIR   installation directory (default: the executable's directory)\n"
        "  --verify    check every file of the installed revision against its release index\n"
        "              on the server instead of updating; names what is damaged or missing\n"
        "  --repair    verify, then fetch each damaged or missing file again from the server\n"
        "              (only its bytes, in ranges of the archive that holds it)\n";
    if (gtkBuiltIn) {
        help +=
            "  --ui NAME   front-end: gtk (the skinned window, the default when a display is\n"
            "              there), console (the default on a terminal without a display) or\n"
            "              headless (JSON Lines on stdout, the default without a display when\n"
            "              stdout is not a terminal)\n";
    } else {
        help +=
            "  --ui NAME   front-end: console (the default on a terminal) or headless (JSON\n"
            "              Lines on stdout, the default when stdout is not a terminal); this\n"
            "              build has no window front-end\n";
    }
    return help +
           "  --limit-rate RATE\n"
           "              receive downloads at most RATE bytes a second (500K, 2M; K, M\n"
           "              and G are 1024, 1024^2, 1024^3; at least 1K; 0: no limit), over\n"
           "              DownloadRateLimit in updater.config.xml\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "Other arguments are ignored, each with a warning on stderr.\n"
           "\n"
           "Exit codes:\n"
           "  0       success: the game was started, or the updater was closed after a\n"
           "          completed run\n"
           "  1-199   a system call failed; the code is its errno (the box names the call)\n"
           "  " + std::to_string(kExitFatalBox) +
           "     a failure box ended the updater (server, configuration, patch, a\n"
           "          second instance, a --dir directory that does not exist, ...)\n"
           "  " + std::to_string(kExitClosedBeforeComplete) +
           "     closed before the run completed (the game is not up to date)\n"
           "  " + std::to_string(kExitBadCommandLine) +
           "     the command line cannot be used, or the front-end it asks for\n"
           "          cannot open\n"
           "With --verify: 0 all is intact, " + std::to_string(kExitDamaged) +
           " something is damaged or missing, " + std::to_string(kExitNoIndex) + " the release\n"
           "index of the installed revision cannot be had (the box says why).\n"
           "With --repair: 0 repaired (or nothing to repair), " + std::to_string(kExitDamaged) +
           " something could not be repaired,\n" + std::to_string(kExitNoIndex) + " as with --verify.\n"
           "The manual page updater(1) describes the files, the environment and examples.\n";
}

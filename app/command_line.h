// The updater's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which front-end hosts the skin.
enum class FrontEndKind { Default, Gtk, Console, Headless };

// What the command line asks for. "manualy" in any letter case, bare or after "/" or "-", asks
// for manual mode; "--verify" asks for a check of the installation, "--repair" for a check and a
// repair; "--dir DIR" sets the installation directory, "--ui NAME" the front-end, "--limit-rate RATE" the download rate limit
// (ParseDownloadRate); "--help" and "--version" ask for a text and an exit. Every other argument
// is ignored, as the program has always ignored arguments it does not know (launchers may pass
// extra words), and listed in `unknown` so that main can warn about it (a mistyped "--dri" or "manual").
struct CommandLine {
    bool manualMode = false;
    bool verify = false;  // --verify: check the installation against its release index
    bool repair = false;  // --repair: verify, then repair what is damaged
    std::optional<std::string> directory;
    FrontEndKind frontEnd = FrontEndKind::Default;
    bool help = false;
    bool version = false;
    std::vector<std::string> unknown;  // ignored arguments, in command-line order
    std::vector<std::string> words;    // every argument as given (for the run log)
    std::optional<std::uint64_t> limitRate;  // --limit-rate: bytes a second, 0 for no limit
    std::string error;  // not empty: the line cannot be used (an option lacks its value)
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The warning main prints on stderr for an ignored argument.
std::string UnknownArgumentWarning(const std::string& argument);

// Text printed for --help.
std::string CommandLineHelp(bool gtkBuiltIn);

// The updater's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Which front-end hosts the skin.
enum class FrontEndKind { Default, Gtk, Console, Headless };

// What the command line asks for. "manualy" in any letter case, bare or after "/" or "-", asks
// for manual mode; "--dir DIR" sets the installation directory, "--ui NAME" the front-end;
// "--help" and "--version" ask for a text and an exit. Every other argument is ignored, as the
// program has always ignored arguments it does not know.
struct CommandLine {
    bool manualMode = false;
    std::optional<std::string> directory;
    FrontEndKind frontEnd = FrontEndKind::Default;
    bool help = false;
    bool version = false;
    std::string error;  // not empty: the line cannot be used (an option lacks its value)
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Text printed for --help.
std::string CommandLineHelp(bool gtkBuiltIn);

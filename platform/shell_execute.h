// Handing a file or an address to another program (ShellExecute "open").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// A program that starts another one (Wine for a Windows program): its own command-line words,
// and the variables it gets on top of this process's environment.
struct Runner {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> environment;
};

// Opens target: an executable file is started with parameters (split like a command line:
// blanks separate, double quotes group) in directory (when not empty) and not waited for; an
// address (scheme "://", or anything that is not an executable file) is handed to xdg-open.
// With a runner, its first word (searched in PATH when it holds no "/") is started instead, with
// its other words, then target and the parameters, in directory, with its environment; target
// then only has to exist. Returns a value above 32 on success and 32 or less on failure (2: file
// not found, 5: access denied, 31: no program could be started), as the shell's result always
// was.
int ShellExecute(const std::string& target, const std::string& parameters, const std::string& directory,
                 const Runner& runner = {});

// One launch as ShellExecute made it; runner is the runner's words joined by blanks, empty when
// the target was started directly.
struct LaunchReport {
    std::string target;
    std::string parameters;
    std::string directory;
    std::string runner;
    int result = 0;
};

// Told about every ShellExecute, so that a front-end can report launches (the headless one writes
// a "launch" event). Any thread.
class LaunchListener {
public:
    virtual ~LaunchListener() = default;
    virtual void Launched(const LaunchReport& launch) = 0;
};
void SetLaunchListener(LaunchListener* listener);

}  // namespace platform

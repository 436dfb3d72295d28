// Handing a file or an address to another program (ShellExecute "open").
#pragma once

#include <string>

namespace platform {

// Opens target: an executable file is started with parameters (split like a command line:
// blanks separate, double quotes group) in directory (when not empty) and not waited for; an
// address (scheme "://", or anything that is not an executable file) is handed to xdg-open.
// Returns a value above 32 on success and 32 or less on failure (2: file not found, 5: access
// denied, 31: no program could be started), as the shell's result always was.
int ShellExecute(const std::string& target, const std::string& parameters,
                 const std::string& directory);

// Told about every ShellExecute, so that a front-end can report launches (the headless one writes
// a "launch" event). Any thread.
class LaunchListener {
public:
    virtual ~LaunchListener() = default;
    virtual void Launched(const std::string& target, const std::string& parameters,
                          const std::string& directory, int result) = 0;
};
void SetLaunchListener(LaunchListener* listener);

}  // namespace platform

// Where the running executable lives, and the application name taken from it.
#pragma once

#include <string>

namespace platform {

// Directory of the running executable (/proc/self/exe), ending with "/". Empty when the link
// cannot be read.
std::string ExecutableDirectory();

// The application's name: the executable's file name without its extension ("updater").
// Caption of every message box; computed once, safe from any thread.
const std::string& ApplicationName();

// `dir` made absolute against the current directory and ending with exactly one "/".
std::string AsDirectoryPath(const std::string& dir);

}  // namespace platform

// The process's current directory, which the installation walks move along.
#pragma once

#include <string>

namespace platform {

// The current directory belongs to the whole process: change it from one thread only, while no
// other thread resolves relative paths. Each reports failure with false and errno set.

// Makes path (absolute, or relative to the current directory) the current directory.
bool SetCurrentDirectory(const std::string& path);

// Makes the subdirectory name of the current directory current, refusing a symbolic link
// (ENOTDIR or ELOOP), so that a directory replaced by a link since it was listed is not entered.
bool EnterSubdirectory(const std::string& name);

}  // namespace platform

// Names in the file system: removing, renaming, making directories, real paths, free space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Each reports failure with false (or nullopt) and errno set, and never shows anything. Any
// thread.

// Removes the file (or symbolic link, never what it points to) at path.
bool RemoveFile(const std::string& path);

// Removes the empty directory at path (ENOTEMPTY when it holds anything; a link is refused).
bool RemoveEmptyDirectory(const std::string& path);

// Renames from to to, replacing a file that to names, in one step.
bool RenamePath(const std::string& from, const std::string& to);

// Makes the directory path (its parent must exist) readable, writable and searchable by
// everyone the process's file-creation mask allows. EEXIST when something has that name.
bool MakeDirectory(const std::string& path);

// The absolute path of what path names, every symbolic link and "." or ".." resolved.
std::optional<std::string> RealPath(const std::string& path);

// Bytes an unprivileged process may still write on the file system holding path.
std::optional<std::uint64_t> AvailableSpace(const std::string& path);

}  // namespace platform

// The entries of one directory, and the wildcard patterns a walk selects them with.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One name in a directory. A symbolic link is never a directory here, whatever it points to, so
// a walk does not follow one out of the tree it was given.
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

enum class ListingResult {
    Listed,
    Missing,  // the directory, or a directory on its path, does not exist
    Failed,   // any other failure; errno tells why
};

// Reads the whole directory at path into entries (replacing what they held), in the order the
// system lists them, "." and ".." included as the system has them. After a failure entries hold
// what was read before it. Any thread.
ListingResult ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// True when name matches pattern as a directory search selects names: "*" and "*.*" match every
// name (names without a dot too); otherwise "*", "?" and "[...]" work as in the shell, ASCII
// letter case ignored.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

}  // namespace platform

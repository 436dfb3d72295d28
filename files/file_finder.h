// Depth-first walks of the installation, moving the current directory along.
#pragma once

#include <string>

#include "platform/path_case.h"

namespace files {

// What a walk hands its hooks: the bare name and the attributes that matter here.
struct FoundEntry {
    std::string name;
    bool isDirectory = false;
};

// The base of every walker. Find visits a tree depth first: all files of a directory (in the
// order the system lists them), then each subdirectory in turn, each followed by its
// OnFindDirectory call. While a hook runs, the current directory is the directory of the entry it
// is given. Entries named ".svn" (any letter case) are skipped with everything below them. A
// failed system call stops the walk with a WalkFailure. Worker thread only: the current directory
// belongs to the whole process.
class CFileFinder {
public:
    virtual ~CFileFinder() = default;

    // Walks path (absolute, or relative to the current directory) and its subdirectories;
    // pattern "*.*" lists every entry. False when path holds nothing or a hook asked to stop;
    // leaves the current directory at path.
    bool Find(const std::string& path, const std::string& pattern);

protected:
    // True to go on, false to stop the walk of the current directory.
    virtual bool OnFindFile(const FoundEntry& entry) = 0;
    virtual bool OnFindDirectory(const FoundEntry& entry) = 0;

private:
    // Walks the current directory and its subdirectories; leaves the current directory there.
    bool FindHere(const std::string& pattern);
};

// True when something exists at name (a file or a directory; components matched without regard
// to letter case); false when it or its path does not exist. Any other failure raises
// ExistenceTestFailure.
bool FileExists(const std::string& name);
// True when something exists at relative below directory (taken as given; the components of
// relative matched without regard to letter case, with the listings kept in paths). Failures
// as FileExists.
bool FileExistsBelow(const std::string& directory, const std::string& relative, platform::PathCaseResolver& paths);

}  // namespace files

// The directory walker over opendir/readdir and the current directory; the existence test.
#include "files/file_finder.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "settings/fatal_exit.h"
#include "platform/collation.h"
#include "platform/path_case.h"
#include "platform/unique_fd.h"

namespace files {
namespace {

constexpr const char* kFindFailure = "CFileFinder::Find()";
constexpr const char* kEnumerationFailure = "CFindFile::FindNextFile()";

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// "*.*" lists every entry on Windows, names without a dot too.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool IsSkippedName(const std::string& name) {
    return name == "." || name == ".." || platform::LowerAscii(name) == ".svn";
}

// A symbolic link counts as a file, so a walk never follows one out of the tree it was given.
bool IsDirectory(const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat info {};
    if (fstatat(AT_FDCWD, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(info.st_mode);
}

// Enters the subdirectory name of the current directory, refusing one that has been replaced by
// a symbolic link since it was listed.
void EnterSubdirectory(const std::string& name) {
    const platform::UniqueFd dir(open(name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid() || fchdir(dir.Get()) != 0) SystemErrorExit(kFindFailure);
}

}  // namespace

bool CFileFinder::Find(const std::string& path, const std::string& pattern) {
    if (chdir(path.c_str()) != 0) SystemErrorExit(kFindFailure);
    return FindHere(pattern);
}

bool CFileFinder::FindHere(const std::string& pattern) {
    // The whole listing is read before any hook runs: a hook renames or deletes entries of this
    // directory, and readdir may or may not return an entry added after it started.
    std::vector<FoundEntry> files;
    std::vector<FoundEntry> subdirectories;
    bool matchedAny = false;
    {
        std::unique_ptr<DIR, DirCloser> dir(opendir("."));
        if (!dir) {
            if (errno == ENOENT || errno == ENOTDIR) return false;
            SystemErrorExit(kEnumerationFailure);
        }
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) SystemErrorExit(kEnumerationFailure);
                break;
            }
            FoundEntry found{entry->d_name, IsDirectory(*entry)};
            if (!MatchesPattern(found.name, pattern)) continue;
            matchedAny = true;
            if (IsSkippedName(found.name)) continue;
            (found.isDirectory ? subdirectories : files).push_back(std::move(found));
        }
    }
    if (!matchedAny) return false;

    for (const FoundEntry& file : files) {
        if (!OnFindFile(file)) return false;
    }
    for (const FoundEntry& subdirectory : subdirectories) {
        EnterSubdirectory(subdirectory.name);
        // A stop inside a subdirectory ends only that subdirectory's walk.
        FindHere(pattern);
        if (chdir("..") != 0) SystemErrorExit(kFindFailure);
        if (!OnFindDirectory(subdirectory)) return false;
    }
    return true;
}

bool FileExists(const std::string& name) {
    const bool absolute = !name.empty() && name.front() == '/';
    const std::string resolved =
        platform::ResolvePathCase(absolute ? "/" : "", absolute ? name.substr(1) : name);
    struct stat info {};
    if (lstat(resolved.c_str(), &info) == 0) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    FatalExit("stdafx", 155, "");
}

}  // namespace files

// The directory walker over the platform's listings and the current directory; the existence test.
#include "files/file_finder.h"

#include <cerrno>
#include <vector>

#include "files/file_system_failure.h"
#include "platform/collation.h"
#include "platform/current_directory.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/path_case.h"

namespace files {
namespace {

constexpr const char* kFindFailure = "CFileFinder::Find()";
constexpr const char* kEnumerationFailure = "CFindFile::FindNextFile()";

[[noreturn]] void Fail(const char* operation) { throw WalkFailure(operation, errno); }

bool IsSkippedName(const std::string& name) {
    return name == "." || name == ".." || platform::LowerAscii(name) == ".svn";
}

}  // namespace

bool CFileFinder::Find(const std::string& path, const std::string& pattern) {
    if (!platform::SetCurrentDirectory(path)) Fail(kFindFailure);
    return FindHere(pattern);
}

bool CFileFinder::FindHere(const std::string& pattern) {
    // The whole listing is read before any hook runs: a hook renames or deletes entries of this
    // directory, and a listing may or may not return an entry added after it started.
    std::vector<platform::DirectoryEntry> listing;
    switch (platform::ListDirectory(".", listing)) {
        case platform::ListingResult::Listed: break;
        case platform::ListingResult::Missing: return false;
        case platform::ListingResult::Failed: Fail(kEnumerationFailure);
    }
    std::vector<FoundEntry> files;
    std::vector<FoundEntry> subdirectories;
    bool matchedAny = false;
    for (platform::DirectoryEntry& entry : listing) {
        if (!platform::MatchesFilePattern(entry.name, pattern)) continue;
        matchedAny = true;
        if (IsSkippedName(entry.name)) continue;
        (entry.isDirectory ? subdirectories : files).push_back(FoundEntry{std::move(entry.name), entry.isDirectory});
    }
    if (!matchedAny) return false;

    for (const FoundEntry& file : files) {
        if (!OnFindFile(file)) return false;
    }
    for (const FoundEntry& subdirectory : subdirectories) {
        // A subdirectory replaced by a symbolic link since it was listed is refused.
        if (!platform::EnterSubdirectory(subdirectory.name)) Fail(kFindFailure);
        // A stop inside a subdirectory ends only that subdirectory's walk.
        FindHere(pattern);
        if (!platform::SetCurrentDirectory("..")) Fail(kFindFailure);
        if (!OnFindDirectory(subdirectory)) return false;
    }
    return true;
}

bool FileExists(const std::string& name) {
    const bool absolute = !name.empty() && name.front() == '/';
    platform::PathCaseResolver paths;
    return FileExistsBelow(absolute ? "/" : "", absolute ? name.substr(1) : name, paths);
}

bool FileExistsBelow(const std::string& directory, const std::string& relative, platform::PathCaseResolver& paths) {
    platform::PathCaseResolver::Presence presence = platform::PathCaseResolver::Presence::Unknown;
    const std::string resolved = paths.Resolve(directory, relative, &presence);
    // A name missing from a directory's whole listing needs no look-up of its own.
    if (presence == platform::PathCaseResolver::Presence::Missing) return false;
    if (platform::GetLinkStatus(resolved)) return true;
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw ExistenceTestFailure(errno);
}

}  // namespace files

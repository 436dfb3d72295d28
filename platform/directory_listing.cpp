// Directory listings over opendir/readdir, patterns over fnmatch.
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

// Closing keeps errno, which tells the caller why a listing failed.
struct DirCloser {
    void operator()(DIR* dir) const {
        const int error = errno;
        ::closedir(dir);
        errno = error;
    }
};

bool IsDirectory(DIR* dir, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(info.st_mode);
}

}  // namespace

ListingResult ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return errno == ENOENT || errno == ENOTDIR ? ListingResult::Missing : ListingResult::Failed;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) return errno == 0 ? ListingResult::Listed : ListingResult::Failed;
        entries.push_back({entry->d_name, IsDirectory(dir.get(), *entry)});
    }
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") return true;
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace platform

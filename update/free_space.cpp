// Room left on the file system of the installation.
#include "update/free_space.h"

#include <sys/statvfs.h>

#include <atomic>

namespace update {
namespace {

std::atomic<FreeSpaceQuery> currentQuery{&QueryFreeSpace};

}  // namespace

std::optional<std::uint64_t> QueryFreeSpace(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

FreeSpaceQuery CurrentFreeSpaceQuery() { return currentQuery.load(); }

void SetFreeSpaceQuery(FreeSpaceQuery query) { currentQuery.store(query != nullptr ? query : &QueryFreeSpace); }

}  // namespace update

// Room left on the file system of the installation.
#include "update/free_space.h"

#include <atomic>

#include "platform/file_system.h"

namespace update {
namespace {

std::atomic<FreeSpaceQuery> currentQuery{&QueryFreeSpace};

}  // namespace

std::optional<std::uint64_t> QueryFreeSpace(const std::string& path) {
    return platform::AvailableSpace(path);
}

FreeSpaceQuery CurrentFreeSpaceQuery() { return currentQuery.load(); }

void SetFreeSpaceQuery(FreeSpaceQuery query) { currentQuery.store(query != nullptr ? query : &QueryFreeSpace); }

}  // namespace update

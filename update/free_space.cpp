// Room left on the file system of the installation.
#include "update/free_space.h"

#include <atomic>

#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "settings/app_globals.h"
#include "settings/updater_config.h"

namespace update {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

std::atomic<FreeSpaceQuery> currentQuery{&QueryFreeSpace};

}  // namespace

std::optional<std::uint64_t> QueryFreeSpace(const std::string& path) {
    return platform::AvailableSpace(path);
}

FreeSpaceQuery CurrentFreeSpaceQuery() { return currentQuery.load(); }

void SetFreeSpaceQuery(FreeSpaceQuery query) { currentQuery.store(query != nullptr ? query : &QueryFreeSpace); }

bool EnoughRoom(std::uint64_t needed) {
    const std::optional<std::uint64_t> available = CurrentFreeSpaceQuery()(ModuleDir);
    if (!available || *available >= needed) return true;
    platform::MessageBox(NotEnoughDiskSpaceMessage((needed + kMiB - 1) / kMiB, *available / kMiB),
                         platform::ApplicationName(), platform::kFailureBoxFlags);
    return false;
}

}  // namespace update

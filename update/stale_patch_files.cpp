// Removing patch files of installed revisions.
#include "update/stale_patch_files.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "net/http_download.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "rules/patch_volume.h"
#include "settings/app_globals.h"

namespace update {
namespace {

// The patch file name that `name` is the file or a download leftover of.
std::string_view WithoutDownloadSuffix(std::string_view name) {
    for (const std::string_view suffix : {net::kValidatorSuffix, net::kPartialSuffix}) {
        if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

}  // namespace

void RemoveStalePatchFiles(int installedRevision) {
    if (installedRevision < 0) return;
    std::vector<platform::DirectoryEntry> entries;
    // Stale files only take room: a directory that cannot be listed now fails the run's own steps
    // with a box of their own.
    if (platform::ListDirectory(ModuleDir, entries) != platform::ListingResult::Listed) return;
    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.isDirectory) continue;
        const auto volume = PatchVolumeNamed(WithoutDownloadSuffix(entry.name));
        if (volume && volume->revision <= static_cast<std::uint32_t>(installedRevision)) {
            platform::RemoveFile(ModuleDir + entry.name);
        }
    }
}

}  // namespace update

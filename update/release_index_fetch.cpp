// Fetching a revision's release index, and the room a first installation needs.
#include "update/release_index_fetch.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "settings/app_globals.h"
#include "update/patch_download.h"
#include "update/release_check.h"

namespace update {

std::optional<ReleaseIndex> FetchReleaseIndex(RunState& run, std::uint32_t revision) {
    const std::string name = ReleaseIndexName(revision);
    std::uint64_t limit = kMaxReleaseIndexBytes;
    if (run.release) {
        const signing::ManifestFile* record = run.release->Find(name);
        if (record == nullptr) return std::nullopt;
        limit = std::min(limit, record->size);
    }
    // Whatever becomes of it, the index does not stay in the installation.
    struct Removed {
        std::string path;
        ~Removed() { platform::RemoveFile(path); }
    } const removed{ModuleDir + name};
    if (!DownloadWhole(run, name, limit)) return std::nullopt;
    if (run.release) CheckReleaseFile(*run.release, name);
    const auto bytes = platform::ReadRegularFileAtMost(removed.path, limit, platform::FinalLink::Refuse);
    if (!bytes) return std::nullopt;
    return ParseReleaseIndex(*bytes);
}

std::uint64_t RoomForFirstInstall(const ReleaseIndex& newest, const PatchVolumeList& volumes) {
    std::set<std::string> fetched;
    for (const PatchVolume& volume : volumes) fetched.insert(VolumeFileName(volume));
    std::uint64_t room = newest.TreeBytes();
    for (const IndexPatchFile& patch : newest.patchFiles) {
        if (fetched.contains(patch.name)) room += patch.size;
    }
    std::uint64_t largestPack = 0;
    for (const IndexPack& pack : newest.packs) largestPack = std::max(largestPack, pack.size);
    return room + largestPack;
}

}  // namespace update

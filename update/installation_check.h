// Checking an installation against the release index of its revision: every file's size and
// SHA-256, every pack entry's size and CRC, on every core.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/release_index.h"
#include "update/stop_flag.h"

namespace update {

// One file or pack entry that is not as the index says, by its path ("release/data.pkq: maps/a.txt"
// for an entry) and why ("missing", "damaged: ...").
struct Damage {
    std::string path;
    std::string reason;
    bool operator==(const Damage&) const = default;
};

// How far a check has come; written by the checking threads, read by anyone.
struct CheckProgress {
    std::atomic<std::uint64_t> itemsDone{0};
    std::atomic<std::uint64_t> bytesDone{0};
};

// The items (files and packs) and bytes (file sizes and pack entry sizes) a check of index reads.
std::uint64_t CheckItems(const ReleaseIndex& index);
std::uint64_t CheckBytes(const ReleaseIndex& index);

// Checks the installation at root (ending in "/") against index with `threads` threads, each
// taking the next file or pack from the index as it finishes one, with a 1 MiB buffer each.
// Paths are found as the updater installs them, letter case ignored; every folder on the way is
// opened below the installation without following a link out of it, and the file itself only
// when it is a regular file (a link, a folder or anything else there is damage). A pack is
// opened through the archive layer: each listed entry (found by name, letter case ignored, the
// last of a name) must have the index's size and CRC and read back whole with that CRC. Returns
// the damage in index order (files, then packs and their entries); nothing when all holds.
// Stops early, with what it found so far, once stop is set.
std::vector<Damage> CheckInstallation(const std::string& root, const ReleaseIndex& index, unsigned threads,
                                      const StopFlag& stop, CheckProgress& progress);

}  // namespace update

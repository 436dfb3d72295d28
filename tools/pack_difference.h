// What a game pack of a new tree brings over the same pack of the old tree, entry by entry.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/byte_progress.h"

// Entries are matched by deciphered name; directory entries take no part (the merge skips them).
struct PackDifference {
    std::vector<int> entries;           // NEW's entries to ship, new or changed, in NEW's order
    int added = 0;                      // of them, names OLD does not have
    int changed = 0;                    // of them, names whose data differs
    int unchanged = 0;
    std::vector<std::string> removed;   // OLD's names that no NEW name matches, letter case ignored
};

// NEW holds two entry names that differ only in letter case.
class PackNamesClash : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compares the packs at oldPack and newPack; progress gets the entry bytes compared. Of several
// NEW entries with one name the last counts, as in the merge. Raises PackNamesClash when NEW
// holds two names that differ only in letter case (the merge, which ignores it, would keep one
// of them), and like CZipContainer when either file is not a readable pack.
PackDifference ComparePacks(const std::filesystem::path& oldPack, const std::filesystem::path& newPack,
                            const ByteProgress& progress);

// Writes the source pack at outPath: the given entries of newPack, enciphered like every pack,
// each with its name, time, attributes and method (stored stays stored; deflated data that does
// not shrink is stored, as AddEntry does). Raises like CZipContainer, also when an entry's data
// does not match its CRC; progress gets the bytes copied.
void WriteSourcePack(const std::filesystem::path& newPack, const std::vector<int>& entries,
                     const std::filesystem::path& outPath, const ByteProgress& progress);

// What publishing a revision ships: the difference of two game trees as the updater applies it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack_difference.h"
#include "tools/progress_line.h"

// An installed pack that gets a source pack of its changed entries.
struct PackChange {
    std::string path;
    PackDifference difference;
};

// Paths relative to the trees' roots, "/"-separated, sorted.
struct PublishPlan {
    std::vector<std::string> addedFiles;        // NEW's files an installation of OLD lacks (new packs: whole)
    std::vector<std::string> changedFiles;      // files replaced whole
    std::vector<PackChange> changedPacks;       // installed packs that get their new and changed entries
    std::vector<std::string> addedDirectories;  // NEW's empty folders an installation of OLD lacks
    std::vector<std::string> removedFiles;      // OLD's files that NEW lacks: installations keep them
    std::vector<PackChange> packsWithRemovals;  // packs whose OLD entries NEW lacks: the merge keeps them
    std::vector<std::string> respelled;         // "NEW's path (installed as OLD's spelling)"
    std::vector<std::string> skipped;           // NEW's entries that are neither files nor folders
    std::size_t unchangedFiles = 0;

    bool ShipsNothing() const {
        return addedFiles.empty() && changedFiles.empty() && changedPacks.empty() && addedDirectories.empty();
    }
};

// Raised when NEW holds paths the updater would misplace, refuse or be unable to install over
// OLD; what() names every such path with its reason, one a line.
class PublishProblems : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compares OLD and NEW by content, the way the updater will meet the files: each NEW path is
// matched with the installed file it would land on (letter case ignored, as the updater
// resolves paths); packs (paths holding ".pkq") in both trees are compared by their deciphered
// entries. An empty oldRoot is an installation that holds nothing: NEW ships whole (a base
// release). Shows progress on `progress`. Raises PublishProblems (see above), std::runtime_error
// when a pack in both trees that differs cannot be read as a pack, and the file-system failures.
PublishPlan PlanRevision(const std::filesystem::path& oldRoot, const std::filesystem::path& newRoot,
                         std::uint32_t revision, ProgressLine& progress);

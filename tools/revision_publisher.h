// Writing a planned revision into a patch server directory: archive, volumes, list lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "rules/release_index.h"
#include "tools/progress_line.h"
#include "tools/publish_plan.h"
#include "tools/revision_archive.h"

struct PublishRequest {
    std::filesystem::path oldTree;
    std::filesystem::path newTree;
    std::filesystem::path server;
    std::uint32_t revision = 0;
    std::uint64_t volumeSize = 0;  // 0: one archive file
    bool prepare = false;          // list in the prepare list instead of the revision list
    std::string newTreeDigest;     // NEW's TreeDigest, recorded as the revision's tree
};

struct PublishedRevision {
    ArchiveTotals totals;
    int files = 1;                  // patch files written: R.z01 ... and R.zip
    std::uint64_t volumeSize = 0;   // the volume size used (0 when not split)
    std::uint64_t archiveBytes = 0; // size of all patch files together
    std::string listName;           // the list that names them now
    std::string listLines;          // the lines added to it
};

// Raises std::runtime_error when a list in server names a revision at or above revision (an
// installation may have that revision, or have fetched its files, already), or names a line the
// updater rejects; platform::FileException when a list cannot be read.
void CheckRevisionIsNew(const std::filesystem::path& server, std::uint32_t revision);

// Writes what plan ships as revision request.revision into request.server: builds R.zip (source
// packs of the changed packs' entries included) in a hidden work folder there, splits it into
// volumes when it is larger than request.volumeSize, reads it back, moves the patch files into
// the server directory, writes `index` (its files and packs, IndexRevision) with the patch records
// of the lists and the new files as R.index, records request.newTreeDigest as the revision's tree in the record of
// published trees, and then adds their lines to the list (created when missing; the other list
// is created empty when missing, as the updater fetches both). An interruption before the list
// is replaced lists nothing (a record of an unlisted revision is harmless, and replaced); the
// next publish clears the work folder and any unlisted patch files of the revision. Volume sizes that would give exactly one volume before R.zip (a split
// the list format cannot name) are lowered to give three. Raises like its parts; the work folder
// is removed on failure.
PublishedRevision WriteRevision(const PublishRequest& request, const PublishPlan& plan, update::ReleaseIndex index,
                                ProgressLine& progress);

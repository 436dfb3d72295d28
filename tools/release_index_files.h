// The release index a publish writes beside a revision's patch files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rules/release_index.h"
#include "tools/progress_line.h"
#include "tools/publish_plan.h"

// The files and packs of the index of `revision` published from newTree by plan (no patch
// records yet): every regular file of NEW with its size and SHA-256, every pack (a path holding
// ".pkq" that opens as one) with each entry's deciphered name, size and CRC-32 (the last entry
// of a name, folders left out). What plan ships is held by `revision` itself; what it does not
// keeps the holder `previous` (the index of the revision installations have) gives the same
// content (same size and hash, or size and CRC, letter case ignored in paths and names), and 0
// without one. Shows progress. Raises platform::FileException and CZipException when NEW cannot
// be read.
update::ReleaseIndex IndexRevision(const std::filesystem::path& newTree, std::uint32_t revision, const PublishPlan& plan,
                                   const std::optional<update::ReleaseIndex>& previous, ProgressLine& progress);

// The index of `revision` in server; nullopt when it has none (published without one). Raises
// std::runtime_error naming the file when it cannot be read or does not parse.
std::optional<update::ReleaseIndex> ReadServerIndex(const std::filesystem::path& server, std::uint32_t revision);

// The patch records of an index: the patch files server's lists name, in list order, then
// `own` (the new revision's, not listed yet), each with its size in server; a file server lacks
// is left out. Raises like PatchFilesNamedBy.
std::vector<update::IndexPatchFile> PatchFileRecords(const std::filesystem::path& server,
                                                     const std::vector<std::string>& own);

// Writes index as server's R.index, replaced atomically. Raises platform::FileException.
void WriteServerIndex(const std::filesystem::path& server, const update::ReleaseIndex& index);

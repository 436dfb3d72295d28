// One digest of a game tree, equal for two trees the publisher finds the same.
#pragma once

#include <filesystem>
#include <string>

#include "tools/progress_line.h"

// SHA-256 (64 lower-case hex digits) over every regular file under root, as publish compares
// trees: paths with their letters folded (the updater resolves paths without letter case), in
// that order; a file's content by its bytes, except a pack (a path holding ".pkq" that reads as
// one), which counts by its deciphered entries: name folded and data, the last entry of a name
// counting, folders left out, so packs written or compressed differently but holding the same
// entries agree. Empty folders and anything but files take no part. Shows progress on
// `progress` as `phase`. Raises platform::FileException or std::filesystem::filesystem_error
// when root or a file under it cannot be read, std::runtime_error when a pack's entry does not
// read back whole.
std::string TreeDigest(const std::filesystem::path& root, const std::string& phase, ProgressLine& progress);

// The SHA-256 (64 lower-case hex digits) of the file at path (a link to a file followed, as the
// tree listing does), its bytes added to `progress`. Raises platform::FileException.
std::string FileSha256(const std::filesystem::path& path, ProgressLine& progress);

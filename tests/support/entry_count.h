// Counting the entries of a directory, to check that no temporary file was left behind.
#pragma once

#include <filesystem>

namespace testing_support {

// Number of entries directly in `directory` (files, directories, links).
inline int EntryCount(const std::filesystem::path& directory) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

}  // namespace testing_support

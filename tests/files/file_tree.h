// Snapshots of an installation tree for the walker and staging tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace files_testing {

// Every regular file under root (relative path with "/" separators) with its content; symbolic
// links are listed as "-> target", directories are left out.
inline std::map<std::string, std::string> ListTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        if (entry.is_symlink()) {
            tree[relative] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            tree[relative] = testing_support::ReadFileBytes(entry.path());
        }
    }
    return tree;
}

// Writes every file of tree under root.
inline void WriteTree(const testing_support::TempDir& root, const std::map<std::string, std::string>& tree) {
    for (const auto& [name, content] : tree) root.Write(name, content);
}

}  // namespace files_testing

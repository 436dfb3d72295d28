// The files and folders of a game tree, as the publisher compares them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Everything under one root, by path relative to it with "/" separators.
struct TreeListing {
    std::map<std::string, std::uint64_t> files;  // regular files (links to files followed) and their sizes
    std::vector<std::string> directories;        // every folder, sorted
    std::vector<std::string> emptyDirectories;   // folders with nothing in them, sorted
    std::vector<std::string> skipped;            // anything else (links to folders, devices, sockets)
};

// Lists root. Raises std::filesystem::filesystem_error when root or a folder below it cannot be
// read.
TreeListing ListTree(const std::filesystem::path& root);

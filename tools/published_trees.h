// The server directory's record of the trees its revisions were published from, so a publish
// can tell whether OLD is the tree installations of the newest revision have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

inline constexpr const char* kPublishedTreesName = "published_trees.txt";

// Revision -> TreeDigest of the tree it was published from (its NEW).
using PublishedTrees = std::map<std::uint32_t, std::string>;

// The record in server (empty when it has none). The file holds one line per revision,
// "<revision> <digest>", in any order; a later line of the same revision wins. Raises
// std::runtime_error naming the file and line of a line of another shape, and
// platform::FileException when the file cannot be read or passes 16 MiB.
PublishedTrees ReadPublishedTrees(const std::filesystem::path& server);

// Records digest as the tree of revision in server's record (replacing that revision's line,
// the others kept), replaced atomically. Raises like ReadPublishedTrees.
void RecordPublishedTree(const std::filesystem::path& server, std::uint32_t revision, const std::string& digest);

// The checks that keep a publish from making installations skip a revision.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/published_trees.h"

// The highest revision either list of server names (0 when neither names one). Raises like
// HighestListedRevision.
std::uint32_t NewestListedRevision(const std::filesystem::path& server);

// Raises std::runtime_error when revision would go live (prepare false) while the prepare list
// names a revision: installations would get revision without the prepared one's changes. Says
// how to promote it.
void CheckNothingPreparedBelow(const std::filesystem::path& server, std::uint32_t revision, bool prepare);

// Raises std::runtime_error unless OLD is the tree the revision `newest` (above 0) was published
// from, by trees, server's record of published trees: when it has no tree for that revision, or
// oldDigest() (OLD's TreeDigest, asked for only then) differs from it; the text names the
// recorded revision OLD's tree is, if any, and says what to do.
void CheckOldIsNewest(const std::filesystem::path& server, const PublishedTrees& trees, std::uint32_t newest,
                      const std::function<std::string()>& oldDigest);

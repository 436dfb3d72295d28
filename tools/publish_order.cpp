// Refusing a publish that installations would apply out of order.
#include "tools/publish_order.h"

#include <algorithm>
#include <stdexcept>

#include "tools/revision_lists.h"

std::uint32_t NewestListedRevision(const std::filesystem::path& server) {
    return std::max(HighestListedRevision(server / kRevisionListName), HighestListedRevision(server / kPrepareListName));
}

void CheckNothingPreparedBelow(const std::filesystem::path& server, std::uint32_t revision, bool prepare) {
    if (prepare) return;
    std::uint32_t lowest = 0;
    for (const ListLine& line : ReadListLines(server / kPrepareListName)) {
        if (line.revision != 0 && (lowest == 0 || line.revision < lowest)) lowest = line.revision;
    }
    if (lowest == 0) return;
    const std::string rev = std::to_string(revision);
    const std::string prepared = std::to_string(lowest);
    throw std::runtime_error("revision " + prepared + " is only prepared in " + (server / kPrepareListName).string() +
                             ": installations would get revision " + rev + " without its changes. Promote it first "
                             "(patchtool promote --server " + server.string() + " --revision " + prepared +
                             "), or publish " + rev + " with --prepare too");
}

void CheckOldIsNewest(const std::filesystem::path& server, const PublishedTrees& trees, std::uint32_t newest,
                      const std::function<std::string()>& oldDigest) {
    const std::string rev = std::to_string(newest);
    const auto recorded = trees.find(newest);
    if (recorded == trees.end()) {
        throw std::runtime_error(server.string() + " names revision " + rev + ", but " +
                                 (server / kPublishedTreesName).string() + " records no tree it was published from "
                                 "(it was published by hand or by an older patchtool): make sure OLD is revision " +
                                 rev + "'s tree, then publish again with --force");
    }
    const std::string digest = oldDigest();
    if (digest == recorded->second) return;
    std::string which = "OLD is not the tree of revision " + rev;
    for (const auto& [revision, tree] : trees) {
        if (tree == digest) which = "OLD is the tree of revision " + std::to_string(revision) + ", not of revision " + rev;
    }
    throw std::runtime_error(which + ", the newest revision " + server.string() + " names: the archive would be made "
                             "against files installations at " + rev + " do not have, and they would not end with "
                             "NEW's. Give revision " + rev + "'s tree as --old (--force publishes over OLD all the same)");
}

// Case-insensitive resolution of relative paths against the real entries of the file system.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

// Resolves paths as ResolvePathCase does, keeping the listing of every directory it had to read,
// so resolving many names in one directory reads it once instead of once per name. The listings
// are kept as they were read, updated only by the Note calls: the owner tells it of the entries
// it creates and removes, and drops the listings (Forget) after other writes into the tree.
// Owned by one caller for one task (the extraction of an archive); one thread.
class PathCaseResolver {
public:
    // What the kept listings tell of a resolved path.
    enum class Presence {
        Found,    // every component was found
        Missing,  // a component is not in the complete listing of its directory
        Unknown,  // a directory could not be read whole
    };

    // As ResolvePathCase, with the kept listings; presence, when given, is told what they say.
    std::string Resolve(std::string_view directory, std::string_view relative, Presence* presence = nullptr);
    // The entry at path (as Resolve spells paths) was created, or removed, by the owner.
    void NoteCreated(std::string_view path);
    void NoteRemoved(std::string_view path);
    // Drops every listing.
    void Forget() noexcept {
        listings_.clear();
        present_.clear();
    }

private:
    // The names of one directory by their lower-case form; complete when the whole directory
    // could be read.
    struct Listing {
        std::unordered_map<std::string, std::vector<std::string>> byLowered;
        bool complete = false;
    };

    const Listing& ListingOf(const std::string& directory);
    // Whether the entry at path exists as spelled: remembered once seen.
    bool Present(const std::string& path);
    // False when nothing matches; complete then tells whether the directory was read whole.
    bool FindSpelling(const std::string& directory, std::string_view component, std::string& spelling,
                      bool& complete);
    // The kept listing of path's parent and path's last component; null when not kept.
    Listing* KeptParent(std::string_view path, std::string_view& name);

    std::unordered_map<std::string, Listing> listings_;
    std::unordered_set<std::string> present_;  // paths found to exist exactly as spelled
};

// Joins directory and the "/"-separated relative path, spelling each component of relative as
// an existing entry spells it when one matches without regard to ASCII letter case (an exact
// match wins; among several others the first in byte order). Components from the first one that
// does not exist on are kept as given. directory itself is used as given ("" means "."). Never
// fails: unreadable directories count as having no entries.
std::string ResolvePathCase(std::string_view directory, std::string_view relative);

}  // namespace platform

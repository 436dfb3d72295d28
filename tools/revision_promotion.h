// Promoting a prepared revision: its lines move from the prepare list into the revision list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct Promotion {
    std::string lines;       // the lines moved, as the prepare list held them
    bool completed = false;  // the revision list named them already: an interrupted promotion was completed
};

// Moves the lines of revision from server's prepare list to the end of its revision list. The
// revision list is replaced first and the prepare list after it, each atomically: an
// interruption in between leaves the revision in both, which installations apply once (a
// prepared revision at or below the installed one is passed over), and promoting again then
// completes the move. Raises std::runtime_error, changing nothing, when server holds no list,
// when the revision is not prepared (or is live already), when a lower revision is prepared
// too (it must go live first), when the revision list names the revision or a higher one
// already (other than after an interrupted promotion naming the same files), or when a patch
// file the lines name is missing; raises like ReadListLines and ReplaceList.
Promotion PromoteRevision(const std::filesystem::path& server, std::uint32_t revision);

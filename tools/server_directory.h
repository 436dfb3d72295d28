// What a patch server directory holds: the names the publisher writes there, and whether a
// directory is a patch server already.
#pragma once

#include <filesystem>

// True when server holds neither revision list: publishing into it makes a new patch server.
// Raises std::runtime_error when it does not hold either list but holds something the publisher
// does not write there (the start of a new server may hold what an interrupted first publish
// left: patch files, work folders, the record of published trees, temporary files of atomic
// replacements), naming a few of those entries, unless allowOtherFiles; false when server
// holds a list; true when it does not exist. Raises std::filesystem::filesystem_error when it
// cannot be read.
bool IsNewPatchServer(const std::filesystem::path& server, bool allowOtherFiles);

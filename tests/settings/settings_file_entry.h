// What a test puts at a settings file's path (a file, a directory, a FIFO, links), and a picture of it.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace app_testing {

// The things that may stand at the path of a file the program reads and rewrites.
enum class SettingsEntry {
    RegularFile,   // a file holding the test's content
    Missing,       // nothing
    Directory,     // a directory holding one file, "kept", that others may only read
    Fifo,          // a FIFO nobody writes to, that others may only read
    DanglingLink,  // a symbolic link to "target" in the outside directory, which does not exist
    LinkOutside,   // a symbolic link to "target" in the outside directory, holding the outside content
    Unreadable,    // a file holding the test's content that its owner may neither read nor write
};

void PrintTo(SettingsEntry entry, std::ostream* os);

// Puts `entry` at `name` in `directory`, with `content` for the files; a link's target lies in
// `outside`, with `outsideContent`. Both directories and the files belong to the user that
// DropPrivileges becomes. A directory or a FIFO stays with the user running the test: as root,
// it stands for one planted by another user, which the player may not write.
void PlaceSettingsEntry(SettingsEntry entry, const testing_support::TempDir& directory, const std::string& name,
                        const std::string& content, const testing_support::TempDir& outside,
                        const std::string& outsideContent);

// A picture of what stands at `path`, links not followed: "missing", "fifo", "link",
// "directory [kept]" (its entries), or "file <bytes>" (read even when its permissions forbid).
std::string DescribeSettingsEntry(const std::filesystem::path& path);

}  // namespace app_testing

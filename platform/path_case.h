// Case-insensitive resolution of relative paths against the real entries of the file system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Joins directory and the "/"-separated relative path, spelling each component of relative as
// an existing entry spells it when one matches without regard to ASCII letter case (an exact
// match wins; among several others the first in byte order). Components from the first one that
// does not exist on are kept as given. directory itself is used as given ("" means "."). Never
// fails: unreadable directories count as having no entries.
std::string ResolvePathCase(std::string_view directory, std::string_view relative);

}  // namespace platform

// The current directory over chdir and fchdir.
#include "platform/current_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace platform {

bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool EnterSubdirectory(const std::string& name) {
    const UniqueFd dir(::open(name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return dir.Valid() && ::fchdir(dir.Get()) == 0;
}

}  // namespace platform

// Closing an owned file descriptor.
#include "platform/unique_fd.h"

#include <unistd.h>

namespace platform {

int UniqueFd::Close() { return ::close(std::exchange(fd_, -1)); }

void UniqueFd::Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform

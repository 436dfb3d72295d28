// Thread-safe strerror.
#include "platform/system_error_text.h"

#include <string.h>

namespace platform {

std::string SystemErrorText(int error) {
    char buffer[256];
    // GNU strerror_r: returns either the buffer or a static string.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace platform

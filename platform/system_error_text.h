// The system's text for an error number (FormatMessage on Windows).
#pragma once

#include <string>

namespace platform {

// strerror text of `error`, safe to call from any thread.
std::string SystemErrorText(int error);

}  // namespace platform

// Messages of the platform exceptions.
#include "platform/exception.h"

#include <cstring>

namespace platform {

FileException::FileException(int osError, std::string path)
    : osError_(osError), path_(std::move(path)),
      message_(path_ + ": " + std::strerror(osError)) {}

}  // namespace platform

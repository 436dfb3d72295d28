// The standard box for a file error (the framework's ReportError of a CFileException).
#pragma once

#include "platform/exception.h"

namespace platform {

// Shows an OK box with the exclamation icon (MB_ICONEXCLAMATION), captioned with the
// application's name, naming the file and the system's text for the error. Any thread.
void ShowFileErrorBox(const FileException& error);

}  // namespace platform

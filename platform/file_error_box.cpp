// File-error box.
#include "platform/file_error_box.h"

#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/system_error_text.h"

namespace platform {

void ShowFileErrorBox(const FileException& error) {
    MessageBox("A file error occurred on " + error.Path() + ": " + SystemErrorText(error.OsError()) +
                   ".",
               ApplicationName(), MB_ICONEXCLAMATION);
}

}  // namespace platform

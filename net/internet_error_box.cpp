// Internet-error box.
#include "net/internet_error_box.h"

#include "platform/message_box.h"
#include "platform/module_path.h"

namespace net {

void ShowInternetErrorBox(const std::string& text) {
    platform::MessageBox(text + ".", platform::ApplicationName(), platform::MB_ICONEXCLAMATION);
}

}  // namespace net

// The box for a failed request or transfer.
#pragma once

#include <string>

namespace net {

// Shows `text` (it names the address and the reason) in an OK box with the exclamation icon,
// captioned with the application's name. Blocks the calling thread until it is confirmed.
void ShowInternetErrorBox(const std::string& text);

}  // namespace net

// The pages the window shows in place of one that cannot be loaded.
#pragma once

#include <string>

namespace ui::gtk {

// Stands in for the skin itself: says that it could not be loaded, which file and why, with a
// Close button that sends the skin command "close" (the page keeps the skin's command bridge).
std::string SkinNotLoadedPage(const std::string& path, const std::string& reason);

// Stands in for the notice page, in the skin's colours and fonts: `text` (the configured words)
// large, then the address and the reason small and dim.
std::string NoticeNotLoadedPage(const std::string& text, const std::string& address, const std::string& reason);

}  // namespace ui::gtk

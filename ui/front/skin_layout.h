// The layout of the shipped skin, for front-ends that draw no skin of their own.
#pragma once

#include <string>

namespace ui {

// TGetProperty as the shipped skin answers it: the window ("bgtop" width 640, "/" height 400) and
// the notice area inside it (x, y, width, height); "0" for anything else.
std::string ShippedSkinProperty(const std::string& target, int property);

}  // namespace ui

// The gtk front-end: the skin in a window on the display.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ui/front/front_end.h"

namespace ui::gtk {

// Opens the display and makes the front-end, on the thread that will be the UI thread; nullptr
// with `failure` set when there is no display to open. With `probe` set, tests drive it through
// `probeInput` and read its answers and events on `probeOutput` (see GtkProbe).
std::unique_ptr<FrontEnd> OpenGtkFrontEnd(bool probe, std::istream& probeInput,
                                          std::ostream& probeOutput, std::string& failure);

}  // namespace ui::gtk

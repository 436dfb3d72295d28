// The one entry point of the window's module (updater-gtk.so), which the updater opens at run
// time only when the window is wanted: GTK and WebKitGTK stay out of every other run.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "ui/front/front_end.h"

namespace ui::gtk {

// The module's file name, looked for beside the updater and then in the build's module folder.
inline constexpr const char* kGtkModuleFile = "updater-gtk.so";
// The exported name of the entry point, and its type.
inline constexpr const char* kGtkModuleEntryName = "updater_open_gtk_front_end";
using GtkModuleEntry = FrontEnd* (*)(bool probe, std::istream& probeInput, std::ostream& probeOutput,
                                     std::string& failure);

}  // namespace ui::gtk

// OpenGtkFrontEnd behind a name the dynamic loader finds unmangled: the front-end, owned by the
// caller, or nullptr with `failure` set. The module resolves the updater's own services (boxes'
// captions, queues, JSON lines) against the executable that loads it, so both share one copy.
extern "C" ui::FrontEnd* updater_open_gtk_front_end(bool probe, std::istream& probeInput,
                                                    std::ostream& probeOutput, std::string& failure);

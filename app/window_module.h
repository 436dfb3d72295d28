// The gtk front-end, loaded from its module (updater-gtk.so) only when the window is wanted.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/front/front_end.h"

// Where the module is looked for, in this order: beside the running executable, then
// `moduleDir`, the folder the build installs it in. The first file that exists is the module.
std::vector<std::string> WindowModuleCandidates(const std::string& moduleDir);

// Loads the first module of `candidates` that exists and opens the window through its entry
// point (the arguments as ui::gtk::OpenGtkFrontEnd's). nullptr with `failure` saying why when no
// module exists, it cannot be loaded (a library it needs is missing), it is not the window's
// module, or the window cannot open. Main thread, once: the module, once loaded, stays loaded
// until the process ends, since GTK cannot be unloaded.
std::unique_ptr<ui::FrontEnd> OpenWindowModule(const std::vector<std::string>& candidates, bool probe,
                                               std::istream& probeInput, std::ostream& probeOutput,
                                               std::string& failure);

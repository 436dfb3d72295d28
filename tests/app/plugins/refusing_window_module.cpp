// Test stand-in for the window's module: its entry point opens no window and says what it was given.
#include <istream>
#include <ostream>
#include <string>

#include "ui/front/gtk/gtk_module_entry.h"

extern "C" ui::FrontEnd* updater_open_gtk_front_end(bool probe, std::istream&, std::ostream&, std::string& failure) {
    failure = std::string("no window here (probe ") + (probe ? "on" : "off") + ")";
    return nullptr;
}

// The window module's entry point.
#include "ui/front/gtk/gtk_module_entry.h"

#include "ui/front/gtk/gtk_front_end.h"

extern "C" ui::FrontEnd* updater_open_gtk_front_end(bool probe, std::istream& probeInput,
                                                    std::ostream& probeOutput, std::string& failure) {
    // The type check that the loader's GtkModuleEntry and this definition agree.
    [[maybe_unused]] const ui::gtk::GtkModuleEntry entry = &updater_open_gtk_front_end;
    return ui::gtk::OpenGtkFrontEnd(probe, probeInput, probeOutput, failure).release();
}

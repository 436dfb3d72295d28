// Message boxes of the gtk front-end: modal GTK dialogs.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "ui/front/headless/event_writer.h"

namespace ui::gtk {

// Shows each box as a modal dialog over the window, its icon and buttons after the box flags
// (exclamation: a warning, information, question: Yes and No, captioned as the configuration's
// platform::CurrentBoxButtonLabels say). A box asked for on the UI thread
// runs there until answered; one asked for by another thread is opened on the UI thread and
// blocks only its asker, so the window stays live. Closing a box through the window manager
// answers a question No and any other box OK. With `events` set, each box and its answer is also
// written as a JSON line (the test probe's view of the boxes).
class GtkBoxHost : public platform::BoxHost {
public:
    GtkBoxHost(GtkWindow* parent, headless::EventWriter* events);
    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void BeforeExit(int code) override;

    // Answers the box opened last with "ok", "yes" or "no"; false when no box is open or the word
    // does not fit it. UI thread.
    bool Answer(const std::string& word);
    // The buttons of the box opened last, in order: the word that answers with each ("yes", "no",
    // "ok") and its label as GTK holds it (an underscore of the caption doubled); none when no
    // box is open. UI thread.
    std::vector<std::pair<std::string, std::string>> ButtonCaptions() const;

private:
    struct OpenBox;
    static gboolean OpenForOtherThread(gpointer request);
    static void OnResponse(GtkDialog* dialog, gint response, gpointer request);
    GtkWidget* NewDialog(const OpenBox& box);
    void Finish(OpenBox& box, gint response);

    GtkWindow* parent_;
    headless::EventWriter* events_;
    std::thread::id uiThread_;
    std::vector<OpenBox*> open_;  // UI thread only
};

}  // namespace ui::gtk

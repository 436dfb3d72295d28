// GTK message boxes.
#include "ui/front/gtk/gtk_box_host.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "ui/front/headless/headless_box_host.h"

namespace ui::gtk {
namespace {

// The icon of the box flags, named after the desktop's icon theme.
const char* IconName(unsigned flags) {
    // Only the icon bits are looked at. Any icon value not listed, or none, gives no icon.
    switch (flags & 0xF0) {
        case platform::MB_ICONQUESTION: return "dialog-question";
        case platform::MB_ICONEXCLAMATION: return "dialog-warning";
        case platform::MB_ICONINFORMATION: return "dialog-information";
        default: return nullptr;
    }
}

// A configured caption as a button shows it: GTK reads an underscore as a mnemonic mark.
std::string ButtonLabel(const std::string& caption) {
    // Each underscore is doubled, so "Save_as" shows as typed instead of marking "a" as a
    // mnemonic.
    std::string label;
    for (const char c : caption) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// The responses of a box's buttons, in their order.
std::vector<gint> Responses(unsigned flags) {
    // A question gets Yes then No; every other box gets OK alone.
    if (platform::IsQuestion(flags)) return {GTK_RESPONSE_YES, GTK_RESPONSE_NO};
    return {GTK_RESPONSE_OK};
}

int AnswerFor(gint response, unsigned flags) {
    // Any response to a non-question box is OK. For a question, anything but Yes, including
    // closing the window, counts as No.
    if (!platform::IsQuestion(flags)) return platform::IDOK;
    return response == GTK_RESPONSE_YES ? platform::IDYES : platform::IDNO;
}

// GTK shows only valid UTF-8; texts from a server may be anything.
std::string Displayable(const std::string& text) {
    // GLib allocates the repaired text, so it is copied and freed here.
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string copy = valid;
    g_free(valid);
    return copy;
}

}  // namespace

// The asker builds this on its own stack and waits until it is answered. The UI thread reaches it
// through `open_` and the callbacks, and that is valid only until Finish sets `answered`.
struct GtkBoxHost::OpenBox {
    OpenBox(GtkBoxHost* owner, std::string boxText, std::string boxCaption, unsigned boxFlags)
        : host(owner), text(std::move(boxText)), caption(std::move(boxCaption)), flags(boxFlags) {}
    GtkBoxHost* host;
    std::string text;
    std::string caption;
    unsigned flags;
    GtkWidget* dialog = nullptr;
    // Filled on the UI thread; the asker waits for `answered`.
    std::mutex mutex;
    std::condition_variable answeredChanged;
    bool answered = false;
    int answer = platform::IDOK;
};

// The constructing thread counts as the UI thread; ShowBox compares against it.
GtkBoxHost::GtkBoxHost(GtkWindow* parent, headless::EventWriter* events)
    : parent_(parent), events_(events), uiThread_(std::this_thread::get_id()) {}

GtkWidget* GtkBoxHost::NewDialog(const OpenBox& box) {
    // A hidden parent is not used, and the box is centred on the screen instead.
    const bool parentShown = gtk_widget_get_visible(GTK_WIDGET(parent_));
    GtkWindow* parent = parentShown ? parent_ : nullptr;
    const std::string caption = Displayable(box.caption);
    // The configuration's captions, not the desktop's language: the box's text is in the former.
    const platform::BoxButtonLabels labels = platform::CurrentBoxButtonLabels();
    GtkWidget* dialog = gtk_dialog_new_with_buttons(caption.c_str(), parent, GTK_DIALOG_MODAL, nullptr, nullptr);
    for (const gint response : Responses(box.flags)) {
        const std::string& text = response == GTK_RESPONSE_YES ? labels.yes
                                  : response == GTK_RESPONSE_NO ? labels.no
                                                                : labels.ok;
        gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonLabel(Displayable(text)).c_str(), response);
    }
    // Yes or OK is the default, so Enter picks it.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    platform::IsQuestion(box.flags) ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_container_set_border_width(GTK_CONTAINER(row), 16);
    if (const char* icon = IconName(box.flags)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* label = gtk_label_new(Displayable(box.text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(row);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), (box.flags & platform::MB_TOPMOST) != 0);
    gtk_window_set_position(GTK_WINDOW(dialog), parentShown ? GTK_WIN_POS_CENTER_ON_PARENT
                                                            : GTK_WIN_POS_CENTER);
    // The box is logged when it is built; the answer is logged in Finish.
    if (events_ != nullptr) events_->WriteBox(box.flags, box.caption, box.text);
    return dialog;
}

void GtkBoxHost::Finish(OpenBox& box, gint response) {
    // Removed before it is destroyed, so Answer and ButtonCaptions never touch a destroyed dialog.
    // The other boxes keep their order.
    open_.erase(std::remove(open_.begin(), open_.end(), &box), open_.end());
    gtk_widget_destroy(box.dialog);
    const int answer = AnswerFor(response, box.flags);
    if (events_ != nullptr) events_->WriteAnswer(answer);
    // The answer is published under the mutex, and the notify wakes an asker waiting in ShowBox.
    // On the UI-thread path nobody waits.
    std::lock_guard lock(box.mutex);
    box.answer = answer;
    box.answered = true;
    box.answeredChanged.notify_all();
}

int GtkBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    OpenBox box(this, text, caption, flags);
    // gtk_dialog_run turns a nested loop until a response, so boxes opened meanwhile come later in
    // `open_`, and its back is the newest one.
    if (std::this_thread::get_id() == uiThread_) {
        box.dialog = NewDialog(box);
        open_.push_back(&box);
        Finish(box, gtk_dialog_run(GTK_DIALOG(box.dialog)));
        return box.answer;
    }
    // A source of the main context: only the UI thread dispatches it, whoever holds the context now.
    g_idle_add_full(G_PRIORITY_DEFAULT, OpenForOtherThread, &box, nullptr);
    std::unique_lock lock(box.mutex);
    // The predicate also covers a Finish that ran before the wait began.
    box.answeredChanged.wait(lock, [&] { return box.answered; });
    return box.answer;
}

gboolean GtkBoxHost::OpenForOtherThread(gpointer request) {
    auto& box = *static_cast<OpenBox*>(request);
    // Runs on the UI thread and does not block: the box is answered later through OnResponse.
    box.dialog = box.host->NewDialog(box);
    box.host->open_.push_back(&box);
    g_signal_connect(box.dialog, "response", G_CALLBACK(OnResponse), &box);
    gtk_widget_show_all(box.dialog);
    return G_SOURCE_REMOVE;
}

void GtkBoxHost::OnResponse(GtkDialog*, gint response, gpointer request) {
    auto& box = *static_cast<OpenBox*>(request);
    box.host->Finish(box, response);
}

// Answers the newest open box with a typed word. It returns false when no box is open or the word
// is no answer for the box's flags. gtk_dialog_response ends gtk_dialog_run or calls OnResponse,
// and either leads to Finish.
bool GtkBoxHost::Answer(const std::string& word) {
    if (open_.empty()) return false;
    OpenBox& box = *open_.back();
    const auto answer = headless::AnswerFromLine(word, box.flags);
    if (!answer) return false;
    gtk_dialog_response(GTK_DIALOG(box.dialog), *answer == platform::IDYES  ? GTK_RESPONSE_YES
                                                : *answer == platform::IDNO ? GTK_RESPONSE_NO
                                                                            : GTK_RESPONSE_OK);
    return true;
}

// For each button of the newest box, its answer word and the label it shows (underscores doubled,
// as ButtonLabel set them); empty when no box is open.
std::vector<std::pair<std::string, std::string>> GtkBoxHost::ButtonCaptions() const {
    std::vector<std::pair<std::string, std::string>> captions;
    if (open_.empty()) return captions;
    const OpenBox& box = *open_.back();
    for (const gint response : Responses(box.flags)) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box.dialog), response);
        const char* label = button != nullptr ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
        const char* word = response == GTK_RESPONSE_YES ? "yes" : response == GTK_RESPONSE_NO ? "no" : "ok";
        captions.emplace_back(word, label != nullptr ? label : "");
    }
    return captions;
}

// Only logs the exit code, when events are written.
void GtkBoxHost::BeforeExit(int code) {
    if (events_ != nullptr) events_->WriteExit(code);
}

}  // namespace ui::gtk


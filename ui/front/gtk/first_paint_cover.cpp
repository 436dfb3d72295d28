// The cover of the skin view before its first frame.
#include "ui/front/gtk/first_paint_cover.h"

#include <memory>

#include "ui/front/gtk/script_call.h"

namespace ui::gtk {
namespace {

// How long the window may wait for the page's own first frame before it shows whatever it has.
constexpr guint kFirstFramePatienceMs = 2000;
// How long a snapshot may take before the window is shown without one.
constexpr int kSnapshotPatienceMs = 2000;
// Between the page's report and the frame reaching the screen.
constexpr guint kFrameSettleMs = 50;

// Two animation frames: the first runs before the page's first frame is drawn, the second once it
// has been. Animation frames run only while the window is on the screen.
constexpr const char* kFirstFrameReport =
    "requestAnimationFrame(() => requestAnimationFrame(() =>"
    "  window.webkit.messageHandlers.firstFrame.postMessage(0)));";

struct Snapshot {
    bool ended = false;
    cairo_surface_t* surface = nullptr;
};

void SnapshotTaken(GObject* view, GAsyncResult* result, gpointer snapshot) {
    auto* taken = static_cast<Snapshot*>(snapshot);
    taken->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    taken->ended = true;
}

}  // namespace

FirstPaintCover::FirstPaintCover(GtkOverlay* overlay, WebKitWebView* view) : overlay_(overlay), view_(view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    g_signal_connect(content, "script-message-received::firstFrame", G_CALLBACK(OnFirstFrame), this);
    webkit_user_content_manager_register_script_message_handler(content, "firstFrame");
    WebKitUserScript* report = webkit_user_script_new(kFirstFrameReport, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, report);
    webkit_user_script_unref(report);
}

FirstPaintCover::~FirstPaintCover() {
    if (patience_ != 0) g_source_remove(patience_);
    if (settle_ != 0) g_source_remove(settle_);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
}

void FirstPaintCover::Cover() {
    if (picture_ != nullptr) return;
    // The snapshot outlives a wait that gave up: the callback may still come.
    auto* snapshot = new Snapshot;
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 SnapshotTaken, snapshot);
    if (!TurnLoopUntil([&] { return snapshot->ended; }, kSnapshotPatienceMs)) return;
    const std::unique_ptr<Snapshot> taken(snapshot);
    if (taken->surface == nullptr) return;
    picture_ = gtk_image_new_from_surface(taken->surface);
    cairo_surface_destroy(taken->surface);
    gtk_widget_set_halign(picture_, GTK_ALIGN_START);
    gtk_widget_set_valign(picture_, GTK_ALIGN_START);
    gtk_overlay_add_overlay(overlay_, picture_);
    // A picture only: the pointer goes to the page beneath, during and after the cover.
    gtk_overlay_set_overlay_pass_through(overlay_, picture_, TRUE);
    gtk_widget_show(picture_);
    patience_ = g_timeout_add(kFirstFramePatienceMs, OnUncover, this);
}

void FirstPaintCover::Raise() {
    if (picture_ != nullptr) gtk_overlay_reorder_overlay(overlay_, picture_, -1);
}

void FirstPaintCover::OnFirstFrame(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
    auto* cover = static_cast<FirstPaintCover*>(self);
    if (cover->picture_ != nullptr && cover->settle_ == 0) cover->settle_ = g_timeout_add(kFrameSettleMs, OnUncover, self);
}

gboolean FirstPaintCover::OnUncover(gpointer self) {
    static_cast<FirstPaintCover*>(self)->Uncover();
    return G_SOURCE_REMOVE;
}

void FirstPaintCover::Uncover() {
    // Each source is either the one running now or still pending; neither runs again.
    for (guint* source : {&patience_, &settle_}) {
        if (*source != 0 && g_main_current_source() != g_main_context_find_source_by_id(nullptr, *source)) {
            g_source_remove(*source);
        }
        *source = 0;
    }
    if (picture_ != nullptr) gtk_widget_destroy(picture_);
    picture_ = nullptr;
}

}  // namespace ui::gtk

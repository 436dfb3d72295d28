// The skinned window.
#include "ui/front/gtk/skin_window.h"

#include <algorithm>
#include <cmath>

#include "ui/front/gtk/own_pages.h"

namespace ui::gtk {
namespace {

// What a page that failed to load gets, so its message can be read.
constexpr int kFallbackWidth = 480;
constexpr int kFallbackHeight = 200;
// The notice view reaches this far past each side of its rectangle, so a frame the page may draw
// at its edge falls outside what the player sees.
constexpr int kNoticeOverhang = 2;

WebKitWebView* NewView() {
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    return view;
}

int RoundedRoot(double coordinate) { return static_cast<int>(std::lround(coordinate)); }

}  // namespace

SkinWindow::SkinWindow()
    : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      overlay_(gtk_overlay_new()),
      skinView_(NewView()),
      cover_(GTK_OVERLAY(overlay_), skinView_) {
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_skip_taskbar_hint(window_, FALSE);
    gtk_window_set_icon_name(window_, "system-software-update");
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(skinView_));
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(skinView_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    HandPointerTo(skinView_);
}

void SkinWindow::HandPointerTo(WebKitWebView* view) {
    gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                GDK_POINTER_MOTION_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), this);
}

void SkinWindow::SetTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void SkinWindow::Place(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        width = kFallbackWidth;
        height = kFallbackHeight;
    }
    gtk_widget_set_size_request(GTK_WIDGET(skinView_), width, height);
    gtk_window_resize(window_, width, height);
    gtk_window_move(window_, x, y);
    cover_.Cover();
    gtk_widget_show_all(GTK_WIDGET(window_));
}

void SkinWindow::ShowNotice(int x, int y, int width, int height, const std::string& address,
                            const std::string& unavailableText) {
    noticeUnavailableText_ = unavailableText;
    if (noticeFrame_ == nullptr) {
        // The frame has a window of its own, which clips the view's overhang.
        noticeFrame_ = gtk_fixed_new();
        gtk_widget_set_has_window(noticeFrame_, TRUE);
        gtk_widget_set_halign(noticeFrame_, GTK_ALIGN_START);
        gtk_widget_set_valign(noticeFrame_, GTK_ALIGN_START);
        noticeView_ = NewView();
        gtk_fixed_put(GTK_FIXED(noticeFrame_), GTK_WIDGET(noticeView_), -kNoticeOverhang, -kNoticeOverhang);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), noticeFrame_);
        HandPointerTo(noticeView_);
        g_signal_connect(noticeView_, "load-failed", G_CALLBACK(OnNoticeLoadFailed), this);
    }
    gtk_widget_set_margin_start(noticeFrame_, x);
    gtk_widget_set_margin_top(noticeFrame_, y);
    gtk_widget_set_size_request(noticeFrame_, std::max(width, 0), std::max(height, 0));
    gtk_widget_set_size_request(GTK_WIDGET(noticeView_), std::max(width, 0) + 2 * kNoticeOverhang,
                                std::max(height, 0) + 2 * kNoticeOverhang);
    if (!address.empty()) webkit_web_view_load_uri(noticeView_, address.c_str());
    gtk_widget_show_all(noticeFrame_);
    cover_.Raise();
}

GdkRectangle SkinWindow::NoticeArea() const {
    if (noticeFrame_ == nullptr) return {0, 0, 0, 0};
    int width = 0, height = 0;
    gtk_widget_get_size_request(noticeFrame_, &width, &height);
    return {gtk_widget_get_margin_start(noticeFrame_), gtk_widget_get_margin_top(noticeFrame_), width, height};
}

gboolean SkinWindow::OnNoticeLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* address, GError* error,
                                        gpointer self) {
    // A load the view gave up for another (a click on a link, a download) failed nothing.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return FALSE;
    }
    const std::string page = NoticeNotLoadedPage(static_cast<SkinWindow*>(self)->noticeUnavailableText_,
                                                 address != nullptr ? address : "",
                                                 error != nullptr ? error->message : "");
    webkit_web_view_load_alternate_html(view, page.c_str(), address, nullptr);
    return TRUE;
}

gboolean SkinWindow::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<SkinWindow*>(self);
    if (event->button == GDK_BUTTON_SECONDARY || (event->state & GDK_BUTTON3_MASK) != 0) return TRUE;
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    window->pressed_ = event->type == GDK_BUTTON_PRESS;
    window->dragging_ = false;
    if (window->pressed_) {
        window->pressRootX_ = RoundedRoot(event->x_root);
        window->pressRootY_ = RoundedRoot(event->y_root);
        gtk_window_get_position(window->window_, &window->pressWindowX_, &window->pressWindowY_);
    }
    return FALSE;
}

gboolean SkinWindow::OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* window = static_cast<SkinWindow*>(self);
    if ((event->state & GDK_BUTTON3_MASK) != 0) return TRUE;
    if (!window->pressed_ || (event->state & GDK_BUTTON1_MASK) == 0) return FALSE;
    const int rootX = RoundedRoot(event->x_root);
    const int rootY = RoundedRoot(event->y_root);
    // A press that barely moves stays a click on the skin's buttons.
    if (!window->dragging_ &&
        !gtk_drag_check_threshold(widget, window->pressRootX_, window->pressRootY_, rootX, rootY)) {
        return FALSE;
    }
    // The window follows the pointer itself, so the page still sees the button's release.
    window->dragging_ = true;
    gtk_window_move(window->window_, window->pressWindowX_ + rootX - window->pressRootX_,
                    window->pressWindowY_ + rootY - window->pressRootY_);
    return FALSE;
}

gboolean SkinWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
    return event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
           event->keyval == GDK_KEY_ISO_Enter;
}

gboolean SkinWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

gboolean SkinWindow::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

gboolean SkinWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
    // The skin stays the page it was loaded as: its links are commands, never navigations.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_user_gesture(action) &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace ui::gtk

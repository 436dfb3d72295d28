// The gtk front-end's window: borderless, its whole face the skin, with the notice view inside.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "ui/front/gtk/first_paint_cover.h"

namespace ui::gtk {

// A borderless top-level window with its own taskbar entry. The player drags it with the left
// button held anywhere on it; the right button never reaches the pages; Enter and the window
// manager's close do not close it. Made on the UI thread after GTK is initialised; lives as long
// as the process.
class SkinWindow {
public:
    SkinWindow();
    SkinWindow(const SkinWindow&) = delete;
    SkinWindow& operator=(const SkinWindow&) = delete;

    GtkWindow* Window() const { return window_; }
    WebKitWebView* SkinView() const { return skinView_; }
    WebKitWebView* NoticeView() const { return noticeView_; }
    // The notice view's rectangle in the window; empty before ShowNotice.
    GdkRectangle NoticeArea() const;

    void SetTitle(const std::string& title);
    // Moves the window to x,y, gives it and the skin this size and shows them, the skin as it is
    // now from the first picture on (FirstPaintCover). A size the skin could not give (a page
    // that failed to load) falls back to a size that shows its message.
    void Place(int x, int y, int width, int height);
    // Lays the notice view over this rectangle of the skin and opens `address` in it. A page that
    // cannot be loaded (no answer, a refused connection, a wrong address) is replaced by our own
    // page in the skin's style, saying `unavailableText`, not WebKit's error page.
    void ShowNotice(int x, int y, int width, int height, const std::string& address,
                    const std::string& unavailableText);

private:
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer);
    static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean OnNoticeLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* address, GError* error,
                                       gpointer self);
    void HandPointerTo(WebKitWebView* view);

    GtkWindow* window_;
    GtkWidget* overlay_;
    WebKitWebView* skinView_;
    FirstPaintCover cover_;
    GtkWidget* noticeFrame_ = nullptr;
    WebKitWebView* noticeView_ = nullptr;
    std::string noticeUnavailableText_;
    // Where a press of the left button began, in screen and window coordinates.
    bool pressed_ = false;
    bool dragging_ = false;
    int pressRootX_ = 0, pressRootY_ = 0, pressWindowX_ = 0, pressWindowY_ = 0;
};

}  // namespace ui::gtk

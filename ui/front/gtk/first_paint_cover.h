// A picture of the skin laid over its view until the view shows the page itself.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ui::gtk {

// A web view draws nothing until its page's first frame, which WebKit renders only once the
// window is on the screen: a window shown plainly appears black, then in the theme's colour, and
// only then as the skin. Cover() lays a snapshot of the page (which WebKit renders off screen)
// over the view right before the window is shown; it goes when the page reports its first frame,
// or after two seconds at the latest, so a page that never reports still shows itself. Owned by
// the window; UI thread. A page that cannot be pictured is shown uncovered.
class FirstPaintCover {
public:
    // Watches the pages `view` loads from now on for their first frame; `overlay` holds the view.
    FirstPaintCover(GtkOverlay* overlay, WebKitWebView* view);
    ~FirstPaintCover();
    FirstPaintCover(const FirstPaintCover&) = delete;
    FirstPaintCover& operator=(const FirstPaintCover&) = delete;

    // Pictures the page as it is now (waiting a moment for WebKit) and lays the picture over it.
    void Cover();
    // Puts the picture back above whatever was laid over the view since Cover().
    void Raise();

private:
    static void OnFirstFrame(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
    static gboolean OnUncover(gpointer self);
    void Uncover();

    GtkOverlay* overlay_;
    WebKitWebView* view_;
    GtkWidget* picture_ = nullptr;
    guint patience_ = 0;
    guint settle_ = 0;
};

}  // namespace ui::gtk

// The gtk front-end's skin: the HTML skin page in a web view, played through its `skin` object.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "ui/front/skin.h"

namespace ui::gtk {

// Plays the skin page in `view` (owned by the window). Variables and frames are kept here as
// the dialog set them, so GetVariable answers at once, and reach the page in batches at most
// once a frame: a burst of progress messages costs the page one update, not thousands. The
// page's commands (`fscommand(command, argument)`) go to `commands`. UI thread only.
class GtkSkin : public Skin {
public:
    GtkSkin(WebKitWebView* view, std::function<void(SkinCommand)> commands);
    ~GtkSkin() override;
    GtkSkin(const GtkSkin&) = delete;
    GtkSkin& operator=(const GtkSkin&) = delete;

    // Loads the page at the file path `url` and returns once it has loaded or failed; a page that
    // cannot be loaded is replaced by one that says so.
    void LoadMovie(int layer, const std::string& url) override;
    void TGotoFrame(const std::string& target, int frame) override;
    void SetVariable(const std::string& name, const std::string& value) override;
    std::string GetVariable(const std::string& name) override;
    std::string TGetProperty(const std::string& target, int property) override;

    // Sends what is waiting to the page now.
    void Flush();

private:
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
    static gboolean OnFlushTime(gpointer self);
    void ScheduleFlush();

    WebKitWebView* view_;
    std::function<void(SkinCommand)> commands_;
    std::map<std::string, std::string> variables_;
    std::map<std::string, std::string> pendingVariables_;
    std::map<std::string, int> pendingFrames_;
    guint flushSource_ = 0;
};

}  // namespace ui::gtk

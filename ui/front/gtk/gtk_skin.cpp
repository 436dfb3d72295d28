// The HTML skin in a web view.
#include "ui/front/gtk/gtk_skin.h"

#include <cstdio>

#include "ui/front/gtk/own_pages.h"
#include "ui/front/gtk/script_call.h"
#include "ui/front/json_text.h"

namespace ui::gtk {
namespace {

// About one display frame: the page shows changes as fast as the screen can.
constexpr guint kFlushIntervalMs = 16;
// Each of LoadMovie's two waits gets this long, so a failing load can take up to 40 seconds.
constexpr int kLoadPatienceMs = 20000;

// Defined before the page's own scripts run, so the page can send commands from its first line.
constexpr const char* kCommandBridge =
    "window.fscommand = function (command, argument) {"
    "  window.webkit.messageHandlers.fscommand.postMessage("
    "    [String(command), argument === undefined ? '' : String(argument)]);"
    "};";

// Lives on LoadMovie's stack; the handlers pointing at it are disconnected before it goes.
struct LoadState {
    bool ended = false;
    std::string failure;
};

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer state) {
    // WebKit also reports WEBKIT_LOAD_FINISHED after a failed load, so ended becomes true on
    // failure as well.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<LoadState*>(state)->ended = true;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer state) {
    // Returning TRUE stops WebKit from showing its own error page.
    static_cast<LoadState*>(state)->failure = error != nullptr ? error->message : "unknown error";
    // Our own page says what went wrong, in place of WebKit's.
    return TRUE;
}

}  // namespace

GtkSkin::GtkSkin(WebKitWebView* view, std::function<void(SkinCommand)> commands)
    : view_(view), commands_(std::move(commands)) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    // The "::fscommand" detail matches the handler name registered next and used by the bridge's
    // messageHandlers.fscommand.
    g_signal_connect(content, "script-message-received::fscommand", G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, "fscommand");
    // Injected into the top frame at document start; null allow and block lists apply it to every
    // page.
    WebKitUserScript* bridge = webkit_user_script_new(
        kCommandBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
}

GtkSkin::~GtkSkin() {
    // A pending flush timer is removed so it cannot run on a destroyed skin.
    if (flushSource_ != 0) g_source_remove(flushSource_);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
}

// The layer is ignored; `url` is a file path and becomes a file URI, and a path that cannot be
// converted fails at once.
void GtkSkin::LoadMovie(int, const std::string& url) {
    LoadState state;
    const gulong changed = g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), &state);
    const gulong failed = g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), &state);
    GError* error = nullptr;
    char* uri = g_filename_to_uri(url.c_str(), nullptr, &error);
    if (uri == nullptr) {
        state.failure = error->message;
        g_clear_error(&error);
    } else {
        webkit_web_view_load_uri(view_, uri);
        g_free(uri);
        // Runs the main loop until the page ends or the patience runs out; a timeout is the only
        // case that sets this failure here.
        if (!TurnLoopUntil([&] { return state.ended; }, kLoadPatienceMs)) {
            state.failure = "the page did not finish loading";
        }
    }
    g_signal_handler_disconnect(view_, changed);
    g_signal_handler_disconnect(view_, failed);
    if (state.failure.empty()) return;
    std::fprintf(stderr, "updater: could not load the skin %s: %s\n", url.c_str(), state.failure.c_str());
    LoadState replacement;
    const gulong replaced = g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), &replacement);
    // The replacement page's own failure is not checked; only its end, or the patience, is waited
    // for.
    webkit_web_view_load_html(view_, SkinNotLoadedPage(url, state.failure).c_str(), nullptr);
    TurnLoopUntil([&] { return replacement.ended; }, kLoadPatienceMs);
    g_signal_handler_disconnect(view_, replaced);
}

void GtkSkin::TGotoFrame(const std::string& target, int frame) {
    // Only the last frame asked for each target is kept until the next flush.
    pendingFrames_[target] = frame;
    ScheduleFlush();
}

void GtkSkin::SetVariable(const std::string& name, const std::string& value) {
    // variables_ keeps every value set, pendingVariables_ only those since the last flush;
    // repeated sets of one name reach the page once.
    variables_[name] = value;
    pendingVariables_[name] = value;
    ScheduleFlush();
}

std::string GtkSkin::GetVariable(const std::string& name) {
    const auto found = variables_.find(name);
    // Answers from the kept values, never from the page; an unset name gives an empty string.
    return found == variables_.end() ? std::string() : found->second;
}

std::string GtkSkin::TGetProperty(const std::string& target, int property) {
    // Flushed first so the page answers with every change already queued; a failed evaluation
    // gives an empty string, as does a page without `skin`.
    Flush();
    const auto value = EvaluateScriptNow(
        view_, "window.skin ? String(skin.getProperty(" + JsonQuoted(target) + ", " +
                   std::to_string(property) + ")) : ''");
    return value.value_or("");
}

void GtkSkin::ScheduleFlush() {
    // flushSource_ of zero means no timer is pending, so a burst of changes starts one timer.
    if (flushSource_ == 0) flushSource_ = g_timeout_add(kFlushIntervalMs, OnFlushTime, this);
}

gboolean GtkSkin::OnFlushTime(gpointer self) {
    auto* skin = static_cast<GtkSkin*>(self);
    // Cleared before flushing because the returned G_SOURCE_REMOVE ends this source; the next
    // change may then start a new timer and the destructor will not remove a gone one.
    skin->flushSource_ = 0;
    skin->Flush();
    return G_SOURCE_REMOVE;
}

void GtkSkin::Flush() {
    if (pendingVariables_.empty() && pendingFrames_.empty()) return;
    // For SetVariable("a","1") and TGotoFrame("c",3) this builds window.skin && skin.apply({vars:
    // [["a", "1"],], frames: [["c", 3],]}); JavaScript accepts the trailing commas.
    std::string script = "window.skin && skin.apply({vars: [";
    for (const auto& [name, value] : pendingVariables_) {
        script += "[" + JsonQuoted(name) + ", " + JsonQuoted(value) + "],";
    }
    script += "], frames: [";
    for (const auto& [clip, frame] : pendingFrames_) {
        script += "[" + JsonQuoted(clip) + ", " + std::to_string(frame) + "],";
    }
    script += "]});";
    pendingVariables_.clear();
    pendingFrames_.clear();
    // Fire and forget: the page's answer tells nothing the dialog needs.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkSkin::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    // Anything but an array is dropped; the bridge always posts two strings.
    if (!jsc_value_is_array(value)) return;
    SkinCommand command;
    // Only the first two elements are read, as command and argument.
    for (int index = 0; index < 2; ++index) {
        JSCValue* part = jsc_value_object_get_property_at_index(value, static_cast<guint>(index));
        char* text = jsc_value_to_string(part);
        (index == 0 ? command.command : command.argument) = text != nullptr ? text : "";
        g_free(text);
        g_object_unref(part);
    }
    // The callback runs inside the signal, on the UI thread.
    static_cast<GtkSkin*>(self)->commands_(std::move(command));
}

}  // namespace ui::gtk

// Script calls into a web view.
#include "ui/front/gtk/script_call.h"

#include <memory>

namespace ui::gtk {
namespace {

constexpr int kAnswerPatienceMs = 10000;

void ScriptFinished(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::function<void(ScriptResult)>> done(
        static_cast<std::function<void(ScriptResult)>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        g_clear_error(&error);
        (*done)(std::nullopt);
        return;
    }
    char* text = jsc_value_to_string(value);
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
    (*done)(std::move(copy));
}

}  // namespace

void EvaluateScript(WebKitWebView* view, const std::string& script,
                    std::function<void(ScriptResult)> done) {
    auto* callback = new std::function<void(ScriptResult)>(std::move(done));
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, ScriptFinished, callback);
}

ScriptResult EvaluateScriptNow(WebKitWebView* view, const std::string& script) {
    // Shared with the callback, which may come after we gave up waiting.
    auto answer = std::make_shared<std::optional<ScriptResult>>();
    EvaluateScript(view, script, [answer](ScriptResult value) { *answer = std::move(value); });
    if (!TurnLoopUntil([&] { return answer->has_value(); }, kAnswerPatienceMs)) return std::nullopt;
    return **answer;
}

bool TurnLoopUntil(const std::function<bool()>& done, int patienceMs) {
    bool expired = false;
    const guint timer = g_timeout_add(static_cast<guint>(patienceMs), RaiseFlag, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

gboolean RaiseFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

}  // namespace ui::gtk

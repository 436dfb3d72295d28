// Running script in a web view's page and getting its value back as text.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace ui::gtk {

// The script's value as text, or nullopt when it threw or the page went away.
using ScriptResult = std::optional<std::string>;

// Runs `script` in the page of `view` and calls `done` with its value on the UI thread later.
void EvaluateScript(WebKitWebView* view, const std::string& script,
                    std::function<void(ScriptResult)> done);

// The same, turning the UI thread's main loop until the value is there. For the few questions
// the dialog must have answered before it goes on; a page that does not answer within a few
// seconds gives nullopt.
ScriptResult EvaluateScriptNow(WebKitWebView* view, const std::string& script);

// Turns the default main loop until `done` returns true or `patience` has passed; true when done.
bool TurnLoopUntil(const std::function<bool()>& done, int patienceMs);

// A timeout's function that sets the bool it is given and ends the timeout.
gboolean RaiseFlag(gpointer flag);

}  // namespace ui::gtk

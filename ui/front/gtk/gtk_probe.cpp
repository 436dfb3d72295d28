// The test probe.
#include "ui/front/gtk/gtk_probe.h"

#include <memory>
#include <thread>

#include "ui/front/gtk/script_call.h"
#include "ui/front/json_text.h"

namespace ui::gtk {

struct GtkProbe::Line {
    GtkProbe* probe;
    std::string text;
};

GtkProbe::GtkProbe(std::istream& in, headless::EventWriter& out, SkinWindow& window, GtkBoxHost& boxes)
    : out_(out), window_(window), boxes_(boxes) {
    // Never joined: the process ends through _exit while the reader may still wait for input.
    std::thread([this, &in] {
        for (std::string text; std::getline(in, text);) {
            // A source of the main context, so the line is handled on the UI thread.
            g_idle_add_full(G_PRIORITY_DEFAULT, OnLine, new Line{this, std::move(text)}, nullptr);
        }
    }).detach();
}

gboolean GtkProbe::OnLine(gpointer line) {
    const std::unique_ptr<Line> taken(static_cast<Line*>(line));
    taken->probe->Handle(taken->text);
    return G_SOURCE_REMOVE;
}

void GtkProbe::Handle(const std::string& line) {
    const auto blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command == "eval") {
        Evaluate(window_.SkinView(), argument);
    } else if (command == "evalnotice" && window_.NoticeView() != nullptr) {
        Evaluate(window_.NoticeView(), argument);
    } else if (command == "answer") {
        out_.WriteLine(std::string("{\"ev\":\"answered\",\"result\":\"") +
                       (boxes_.Answer(argument) ? "taken" : "refused") + "\"}");
    } else if (command == "buttons") {
        std::string answer = "{\"ev\":\"buttons\"";
        for (const auto& [word, label] : boxes_.ButtonCaptions()) answer += ",\"" + word + "\":" + JsonQuoted(label);
        out_.WriteLine(answer + "}");
    } else if (command == "geometry") {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(window_.Window(), &x, &y);
        gtk_window_get_size(window_.Window(), &width, &height);
        out_.WriteLine("{\"ev\":\"geometry\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                       ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}");
    } else {
        out_.WriteLine("{\"ev\":\"unknown\",\"line\":" + JsonQuoted(line) + "}");
    }
}

void GtkProbe::Evaluate(WebKitWebView* view, const std::string& script) {
    EvaluateScript(view, script, [this](ScriptResult value) {
        out_.WriteLine(value ? "{\"ev\":\"eval\",\"value\":" + JsonQuoted(*value) + "}"
                             : std::string("{\"ev\":\"eval\",\"error\":\"the script failed\"}"));
    });
}

}  // namespace ui::gtk

// The test probe.
#include "ui/front/gtk/gtk_probe.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <thread>

#include "ui/front/gtk/script_call.h"
#include "ui/front/json_text.h"

namespace ui::gtk {

// Carries one input line from the reader thread to the UI thread; the reader allocates it and
// OnLine deletes it after handling.
struct GtkProbe::Line {
    GtkProbe* probe;
    std::string text;
};

GtkProbe::GtkProbe(std::istream& in, headless::EventWriter& out, SkinWindow& window, GtkBoxHost& boxes)
    : out_(out), window_(window), boxes_(boxes) {
    // Connected after the default handler, so the first look is scheduled only once the window's
    // own drawing has run; the id is kept so the handler can remove itself.
    firstDraw_ = g_signal_connect_after(window_.Window(), "draw", G_CALLBACK(OnFirstDraw), this);
    // Never joined: the process ends through _exit while the reader may still wait for input.
    std::thread([this, &in] {
        // The loop ends at end of input or on a stream failure; each line becomes its own idle
        // source at one priority, so lines are handled in the order read.
        for (std::string text; std::getline(in, text);) {
            // A source of the main context, so the line is handled on the UI thread.
            g_idle_add_full(G_PRIORITY_DEFAULT, OnLine, new Line{this, std::move(text)}, nullptr);
        }
    }).detach();
}

namespace {

// The first look runs at once and the other 23 follow 25 ms apart, so sampling covers about 575 ms
// after the first draw.
constexpr int kLooks = 24;
constexpr guint kLookIntervalMs = 25;

// Shares of white (the theme's background) and black (nothing drawn) pixels in the window's
// place on the screen, in thousandths; the notice view, whose page draws what it likes, left out.
std::pair<int, int> WhiteAndBlack(GtkWindow* window, const GdkRectangle& notice) {
    int x = 0, y = 0, width = 0, height = 0;
    // Position and size are asked of the window manager, so the picture is cut from the root
    // window at the window's screen place.
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
    // Without a picture both shares count as full, which raises both maxima to 1000.
    if (picture == nullptr) return {1000, 1000};
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* pixels = gdk_pixbuf_get_pixels(picture);
    long white = 0, black = 0, all = 0;
    // Only every second row and column is sampled: a 400×300 window gives 200×150 = 30000 samples.
    for (int row = 0; row < gdk_pixbuf_get_height(picture); row += 2) {
        for (int column = 0; column < gdk_pixbuf_get_width(picture); column += 2) {
            // Picture coordinates start at the window's corner, so the notice rectangle is
            // compared in the window's own coordinates.
            if (column >= notice.x && column < notice.x + notice.width && row >= notice.y &&
                row < notice.y + notice.height) {
                continue;
            }
            // Only the first three bytes of a pixel are read, as red, green and blue, whether it
            // has three or four channels.
            const guchar* pixel = pixels + row * stride + column * channels;
            // A pixel may count as neither white nor black; the two shares need not add up to
            // 1000.
            white += pixel[0] >= 235 && pixel[1] >= 235 && pixel[2] >= 235;
            black += pixel[0] <= 4 && pixel[1] <= 4 && pixel[2] <= 4;
            ++all;
        }
    }
    g_object_unref(picture);
    if (all == 0) return {1000, 1000};
    // For example 6000 white samples of 30000 give 6000 * 1000 / 30000 = 200.
    return {static_cast<int>(white * 1000 / all), static_cast<int>(black * 1000 / all)};
}

}  // namespace

gboolean GtkProbe::OnFirstDraw(GtkWidget* window, cairo_t*, gpointer self) {
    auto* probe = static_cast<GtkProbe*>(self);
    // Disconnected at once, so only the first draw starts the looks.
    g_signal_handler_disconnect(window, probe->firstDraw_);
    // After the drawing has reached the screen.
    g_idle_add_full(G_PRIORITY_LOW, OnLookTime, self, nullptr);
    return FALSE;
}

gboolean GtkProbe::OnLookTime(gpointer self) {
    auto* probe = static_cast<GtkProbe*>(self);
    const auto [white, black] = WhiteAndBlack(probe->window_.Window(), probe->window_.NoticeArea());
    probe->mostWhite_ = std::max(probe->mostWhite_, white);
    probe->mostBlack_ = std::max(probe->mostBlack_, black);
    // Each look chains the next through a new timeout and removes its own source; after kLooks
    // looks the chain stops.
    if (++probe->looks_ < kLooks) g_timeout_add(kLookIntervalMs, OnLookTime, self);
    return G_SOURCE_REMOVE;
}

gboolean GtkProbe::OnLine(gpointer line) {
    // The unique_ptr frees the line however Handle returns.
    const std::unique_ptr<Line> taken(static_cast<Line*>(line));
    taken->probe->Handle(taken->text);
    return G_SOURCE_REMOVE;
}

void GtkProbe::Handle(const std::string& line) {
    // The command is the text before the first space and the argument everything after it, spaces
    // kept; a line without a space has an empty argument.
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
        // Labels are JSON-quoted; the answering words are written as they come, in ButtonCaptions'
        // order.
        for (const auto& [word, label] : boxes_.ButtonCaptions()) answer += ",\"" + word + "\":" + JsonQuoted(label);
        out_.WriteLine(answer + "}");
    } else if (command == "firstlook") {
        // Reports the looks taken so far, which may be fewer than kLooks if asked early.
        out_.WriteLine("{\"ev\":\"firstlook\",\"samples\":" + std::to_string(looks_) + ",\"white\":" +
                       std::to_string(mostWhite_) + ",\"black\":" + std::to_string(mostBlack_) + "}");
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
    // The answer is written when the page returns, so answers to later commands can come out
    // before it; an empty result means the script failed.
    EvaluateScript(view, script, [this](ScriptResult value) {
        out_.WriteLine(value ? "{\"ev\":\"eval\",\"value\":" + JsonQuoted(*value) + "}"
                             : std::string("{\"ev\":\"eval\",\"error\":\"the script failed\"}"));
    });
}

}  // namespace ui::gtk

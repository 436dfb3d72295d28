// The handle automated tests have on the gtk front-end.
#pragma once

#include <istream>
#include <string>

#include "ui/front/gtk/gtk_box_host.h"
#include "ui/front/gtk/skin_window.h"
#include "ui/front/headless/event_writer.h"

namespace ui::gtk {

// Reads one command a line from `in` and answers each with a JSON line on `out`:
//   eval SCRIPT        {"ev":"eval","value":"..."} with the script's value in the skin, or
//                      {"ev":"eval","error":"..."} when it threw
//   evalnotice SCRIPT  the same in the notice view
//   answer WORD        answers the box opened last ("ok", "yes", "no"):
//                      {"ev":"answered","result":"taken"} or "refused" (no box, or a wrong word)
//   buttons            {"ev":"buttons","yes":"...","no":"..."} (or "ok") with the labels of the
//                      buttons of the box opened last; {"ev":"buttons"} with none
//   firstlook          {"ev":"firstlook","samples":N,"white":W,"black":B}: of N pictures of the
//                      window's place on the screen, taken every 25 ms from its first drawing
//                      on, the highest share of white and of black pixels outside the notice
//                      view, in thousandths
//   geometry           {"ev":"geometry","x":..,"y":..,"width":..,"height":..} of the window
// Commands run on the UI thread in the order read; script answers come when the page gives them.
// Starts reading at construction and lives as long as the process.
class GtkProbe {
public:
    GtkProbe(std::istream& in, headless::EventWriter& out, SkinWindow& window, GtkBoxHost& boxes);

private:
    struct Line;
    static gboolean OnFirstDraw(GtkWidget* window, cairo_t*, gpointer self);
    static gboolean OnLookTime(gpointer self);
    static gboolean OnLine(gpointer line);
    void Handle(const std::string& line);
    void Evaluate(WebKitWebView* view, const std::string& script);

    headless::EventWriter& out_;
    SkinWindow& window_;
    GtkBoxHost& boxes_;
    gulong firstDraw_ = 0;
    int looks_ = 0;
    int mostWhite_ = 0;  // thousandths
    int mostBlack_ = 0;
};

}  // namespace ui::gtk

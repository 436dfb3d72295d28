// Main-loop stall benchmark: the real dialog in the gtk window, playing the shipped skin, while
// its worker posts a burst of progress messages as fast as it can. A 1 ms main-loop timer
// records the longest gap between its turns from the burst's start until the dialog has handled
// the last message; the figure is what a player would feel as the window freezing.
//
// Usage: bench_ui_stall SKIN.html [MESSAGES]   (needs a display; prints one result line)
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "settings/app_globals.h"
#include "platform/message_box.h"
#include "bench/burst_dialog.h"
#include "ui/front/gtk/gtk_front_end.h"
#include "ui/progress_texts.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

struct Measure {
    bench::BurstDialog* dialog;
    ui::FrontEnd* frontEnd;
    int messages;
    std::filesystem::path directory;
    Clock::time_point lastTick = Clock::now();
    Clock::duration longest{};
    long ticks = 0;
};

gboolean Tick(gpointer data) {
    auto& m = *static_cast<Measure*>(data);
    const auto now = Clock::now();
    if (m.dialog->started) {
        m.longest = std::max(m.longest, now - m.lastTick);
        ++m.ticks;
    }
    m.lastTick = now;
    if (m.dialog->posted &&
        m.frontEnd->SkinMovie().GetVariable("p2") == ui::KilobytesText(m.messages, m.messages)) {
        std::printf("messages %d  posted in %.1f ms  handled in %.1f ms  longest main-loop stall %.2f ms  "
                    "(%ld turns of a 1 ms timer)\n",
                    m.messages + 1, Ms(m.dialog->postedTime - m.dialog->startTime), Ms(now - m.dialog->startTime),
                    Ms(m.longest), m.ticks);
        std::fflush(stdout);
        std::filesystem::remove_all(m.directory);
        ::_exit(0);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ui_stall SKIN.html [MESSAGES]\n");
        return 2;
    }
    const int messages = argc > 2 ? std::atoi(argv[2]) : 100000;
    const auto directory = std::filesystem::temp_directory_path() / ("ui-stall-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::filesystem::copy_file(argv[1], directory / "zaduvav.skin.html",
                               std::filesystem::copy_options::overwrite_existing);
    ModuleDir = directory.string() + "/";

    std::string failure;
    const auto frontEnd = ui::gtk::OpenGtkFrontEnd(false, std::cin, std::cout, failure);
    if (!frontEnd) {
        std::fprintf(stderr, "bench_ui_stall: %s\n", failure.c_str());
        return 1;
    }
    platform::SetBoxHost(&frontEnd->Boxes());
    // The page settles first: the burst, not the start-up, is measured.
    bench::BurstDialog dialog(*frontEnd, messages, std::chrono::seconds(1));
    Measure measure{&dialog, frontEnd.get(), messages, directory};
    g_timeout_add(1, Tick, &measure);
    dialog.DoModal();
    return 1;
}

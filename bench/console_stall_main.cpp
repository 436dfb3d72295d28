// UI-thread stall benchmark of the console front-end: the real dialog drawing on a terminal (a
// pseudo-terminal whose output is drained and counted) while its worker posts a burst of
// progress messages as fast as it can, and a player presses a key every 5 ms. It records the
// longest time the UI thread spent on one message (nothing else can happen meanwhile), the
// longest wait of a key between its press and its handling, and what reached the terminal.
//
// Usage: bench_console_stall [MESSAGES]   (prints one result line)
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/app_globals.h"
#include "bench/burst_dialog.h"
#include "platform/message_box.h"
#include "ui/front/console/screen_front_end.h"
#include "ui/front/skin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The console front-end, timed where the dialog's loop asks it for the next message: the time
// between handing out one message and being asked again is the UI thread's work on it.
class TimedFrontEnd : public ui::FrontEnd {
public:
    explicit TimedFrontEnd(ui::FrontEnd& inner) : inner_(inner) {}
    platform::BoxHost& Boxes() override { return inner_.Boxes(); }
    platform::SkinPlayerRegistry& SkinPlayers() override { return inner_.SkinPlayers(); }
    platform::LaunchListener& Launches() override { return inner_.Launches(); }
    ui::Skin& SkinMovie() override { return inner_.SkinMovie(); }
    void AttachDialog(platform::MessageTarget& dialog) override { inner_.AttachDialog(dialog); }
    void SetWindowTitle(const std::string& title) override { inner_.SetWindowTitle(title); }

    std::optional<platform::QueuedMessage> NextMessage(platform::MessageQueue& window,
                                                       std::chrono::milliseconds timeout) override {
        const auto asked = Clock::now();
        if (handedOut_) handlings.push_back(asked - lastHandedOut_);
        auto message = inner_.NextMessage(window, timeout);
        handedOut_ = message.has_value();
        lastHandedOut_ = Clock::now();
        if (message) ++handled;
        if (message && message->message == ui::MsgSkinCommand) {
            std::lock_guard lock(keysMutex);
            if (!keyTimes.empty()) {
                longestKeyWait = std::max(longestKeyWait, lastHandedOut_ - keyTimes.front());
                keyTimes.pop_front();
                ++keysHandled;
            }
        }
        return message;
    }

    std::vector<Clock::duration> handlings;
    Clock::duration longestKeyWait{};
    long handled = 0;
    long keysHandled = 0;
    std::mutex keysMutex;
    std::deque<Clock::time_point> keyTimes;

private:
    ui::FrontEnd& inner_;
    bool handedOut_ = false;
    Clock::time_point lastHandedOut_;
};

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
    int terminal = -1;
    int program = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    if (::openpty(&terminal, &program, nullptr, nullptr, &size) != 0) {
        std::perror("bench_console_stall: openpty");
        return 1;
    }
    // The terminal's side: everything the screen writes is read at once and counted.
    std::atomic<long> written{0};
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char bytes[65536];
        while (draining) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::read(terminal, bytes, sizeof bytes);
            if (got > 0) written += got;
        }
    });

    const auto directory = std::filesystem::temp_directory_path() / ("console-stall-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    ModuleDir = directory.string() + "/";
    std::istringstream noLines;
    long writtenBefore = 0;
    {
        ui::console::ScreenFrontEnd screen(program, -1, noLines);
        TimedFrontEnd frontEnd(screen);
        platform::SetBoxHost(&frontEnd.Boxes());
        bench::BurstDialog dialog(frontEnd, messages, std::chrono::milliseconds(200));
        // The player: a key every 5 ms while the burst lasts ("endDrag" changes nothing visible).
        std::thread player([&] {
            while (!dialog.started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            writtenBefore = written;
            while (!dialog.posted) {
                {
                    std::lock_guard lock(frontEnd.keysMutex);
                    frontEnd.keyTimes.push_back(Clock::now());
                }
                ui::PostSkinCommand(dialog, {"endDrag", {}});
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        dialog.DoModal();
        const auto handledTime = Clock::now();
        player.join();
        // Let the last frame reach the terminal.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::SetBoxHost(nullptr);
        auto& handlings = frontEnd.handlings;
        std::sort(handlings.begin(), handlings.end());
        const auto percentile = [&](double share) {
            return handlings.empty() ? 0.0 : Ms(handlings[static_cast<std::size_t>(share * static_cast<double>(handlings.size() - 1))]);
        };
        std::printf("messages %d  posted in %.1f ms  handled in %.1f ms  UI thread per message: median %.4f ms, "
                    "99.9%% %.4f ms, longest stall %.3f ms  keys %ld, longest key wait %.1f ms  terminal %ld bytes\n",
                    messages, Ms(dialog.postedTime - dialog.startTime), Ms(handledTime - dialog.startTime),
                    percentile(0.5), percentile(0.999), percentile(1.0), frontEnd.keysHandled,
                    Ms(frontEnd.longestKeyWait), written - writtenBefore);
    }
    draining = false;
    drain.join();
    std::filesystem::remove_all(directory);
    return 0;
}

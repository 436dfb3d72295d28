// The gtk front-end.
#include "ui/front/gtk/gtk_front_end.h"

#include <gtk/gtk.h>

#include <chrono>
#include <deque>
#include <optional>

#include "platform/skin_player.h"
#include "ui/front/gtk/gtk_box_host.h"
#include "ui/front/gtk/gtk_probe.h"
#include "ui/front/gtk/gtk_skin.h"
#include "ui/front/gtk/script_call.h"
#include "ui/front/gtk/skin_window.h"
#include "ui/front/headless/event_writer.h"
#include "ui/front/headless/launch_events.h"

namespace ui::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// While the dialog works through a burst of messages, the window's own events get a turn at
// least this often, so it keeps drawing and answering the pointer.
constexpr auto kLoopTurnInterval = std::chrono::milliseconds(8);
// A turn handles what is ready, but no more than this many events, so it cannot starve the dialog.
constexpr int kEventsPerTurn = 64;

// A launched game shows itself; the window has nothing to add.
class QuietLaunches : public platform::LaunchListener {
public:
    void Launched(const platform::LaunchReport&) override {}
};

class GtkFrontEnd : public FrontEnd {
public:
    GtkFrontEnd(bool probe, std::istream& probeInput, std::ostream& probeOutput)
        : events_(probe ? std::make_optional<headless::EventWriter>(probeOutput) : std::nullopt),
          boxes_(window_.Window(), events_ ? &*events_ : nullptr),
          skin_(window_.SkinView(), [this](SkinCommand command) { Deliver(std::move(command)); }) {
        if (events_) {
            launches_ = std::make_unique<headless::LaunchEvents>(*events_);
            probe_ = std::make_unique<GtkProbe>(probeInput, *events_, window_, boxes_);
        } else {
            launches_ = std::make_unique<QuietLaunches>();
        }
    }

    platform::BoxHost& Boxes() override { return boxes_; }
    platform::SkinPlayerRegistry& SkinPlayers() override { return skinPlayers_; }
    platform::LaunchListener& Launches() override { return *launches_; }
    Skin& SkinMovie() override { return skin_; }

    void AttachDialog(platform::MessageTarget& dialog) override {
        dialog_ = &dialog;
        while (!early_.empty()) {
            Deliver(std::move(early_.front()));
            early_.pop_front();
        }
    }

    void SetWindowTitle(const std::string& title) override { window_.SetTitle(title); }
    // The window first appears with what the dialog has set so far.
    void PlaceWindow(int x, int y, int width, int height) override {
        skin_.Flush();
        window_.Place(x, y, width, height);
    }
    void ShowNotice(int x, int y, int width, int height, const std::string& address,
                    const std::string& unavailableText) override {
        window_.ShowNotice(x, y, width, height, address, unavailableText);
    }

    // Wakes the main loop if it waits for events, so the posted message is seen at once.
    void MessagePosted() override { g_main_context_wakeup(nullptr); }

    std::optional<platform::QueuedMessage> NextMessage(platform::MessageQueue& window,
                                                       std::chrono::milliseconds timeout) override {
        if (Clock::now() - lastTurn_ >= kLoopTurnInterval) TurnLoop();
        if (auto message = Taken(window)) return message;
        if (timeout.count() > 0) {
            // Nothing queued: sleep in the main loop until an event, a post or the timeout.
            bool expired = false;
            const guint timer = g_timeout_add(static_cast<guint>(timeout.count()), RaiseFlag, &expired);
            g_main_context_iteration(nullptr, TRUE);
            if (!expired) g_source_remove(timer);
        }
        TurnLoop();
        return Taken(window);
    }

private:
    // The next message, taken from the queue a burst at a time.
    std::optional<platform::QueuedMessage> Taken(platform::MessageQueue& window) {
        if (taken_.empty()) taken_ = window.TakeAll();
        if (taken_.empty()) return std::nullopt;
        const platform::QueuedMessage message = taken_.front();
        taken_.pop_front();
        return message;
    }

    void TurnLoop() {
        for (int handled = 0; handled < kEventsPerTurn && g_main_context_iteration(nullptr, FALSE); ++handled) {
        }
        lastTurn_ = Clock::now();
    }

    void Deliver(SkinCommand command) {
        if (dialog_ == nullptr) {
            early_.push_back(std::move(command));
            return;
        }
        PostSkinCommand(*dialog_, std::move(command));
    }

    SkinWindow window_;
    std::optional<headless::EventWriter> events_;
    GtkBoxHost boxes_;
    GtkSkin skin_;
    std::unique_ptr<platform::LaunchListener> launches_;
    std::unique_ptr<GtkProbe> probe_;
    platform::BuiltInSkinPlayerRegistry skinPlayers_{kBuiltInSkinPlayerVersion};
    platform::MessageTarget* dialog_ = nullptr;
    std::deque<SkinCommand> early_;
    std::deque<platform::QueuedMessage> taken_;
    Clock::time_point lastTurn_ = Clock::now();
};

}  // namespace

std::unique_ptr<FrontEnd> OpenGtkFrontEnd(bool probe, std::istream& probeInput,
                                          std::ostream& probeOutput, std::string& failure) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        failure = std::string("cannot open the display") +
                  (display != nullptr && *display != '\0' ? std::string(" ") + display : std::string());
        return nullptr;
    }
    return std::make_unique<GtkFrontEnd>(probe, probeInput, probeOutput);
}

}  // namespace ui::gtk

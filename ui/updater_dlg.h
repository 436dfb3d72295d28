// The updater's main dialog: it plays the skin, runs the update on its worker thread, shows what
// the worker reports and acts on the skin's commands.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "ui/front/front_end.h"
#include "ui/progress_senders.h"
#include "ui/worker_thread.h"
#include "update/run_state.h"

namespace ui {

// One per process, made after start-up on the main (UI) thread. Its window is a message queue:
// the worker and the front-end post to it from any thread; DoModal handles the messages on the
// UI thread.
class CUpdaterDlg : public WorkerThread, public platform::MessageTarget {
public:
    explicit CUpdaterDlg(FrontEnd& frontEnd);

    // Sets up the skin, starts the run and handles messages until the dialog is cancelled: when
    // no more commands can come and no run is going. The process usually ends before, through
    // ExitProcess (close, Start, a finished run with DirectlyRun, any failure). Returns the
    // process's exit code: success after a completed run, else kExitClosedBeforeComplete.
    int DoModal();

    void Post(platform::QueuedMessage message) override;

    // Returns once the window has shown everything posted to it before the call (at most a
    // second later when the UI thread is busy elsewhere, e.g. in a box of its own). On the UI
    // thread itself it returns at once. Any thread.
    void CatchUp();

protected:
    void Run() override;

private:
    void OnInitDialog();
    void Handle(const platform::QueuedMessage& message);
    void OnFSCommand(const std::string& command);
    void OnMainButton();
    void SetButtonCaption(const std::string& caption);
    void SetOption(std::atomic<std::uint8_t>& option, std::uint8_t value, const char* clip);
    void AskToCancel();
    void TellPlayerIfAny(const std::string& note);
    // The exit code of closing the updater now: success only after a completed run.
    int ClosingExitCode() const;

    FrontEnd& frontEnd_;
    Skin& skin_;
    platform::MessageQueue window_;
    ProgressSenders senders_{*this};
    update::RunState run_{senders_};
    int dragging_ = 0;
    // The player asked for a repair: the worker's next Run verifies and repairs instead.
    std::atomic<bool> repairAsked_{false};
    bool inputEnded_ = false;
    std::thread::id uiThread_;
    std::mutex caughtUpMutex_;
    std::condition_variable caughtUpChanged_;
    std::uint64_t catchUpsPosted_ = 0;
    std::uint64_t catchUpsHandled_ = 0;
};

// The front-end's boxes and exit, with the window first brought up to date: a box or the end of
// the process shows what the run reported before it, as a player watching the window sees it.
class CatchingUpBoxHost : public platform::BoxHostAfter {
public:
    CatchingUpBoxHost(platform::BoxHost& boxes, CUpdaterDlg& dialog)
        : BoxHostAfter(boxes, [&dialog] { dialog.CatchUp(); }) {}
};

}  // namespace ui

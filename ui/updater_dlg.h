// The updater's main dialog: it plays the skin, runs the update on its worker thread, shows what
// the worker reports and acts on the skin's commands.
#pragma once

#include <string>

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
    // ExitProcess (close, Start, a finished run with DirectlyRun, any failure).
    void DoModal();

    void PostMessage(unsigned message, std::uint64_t wParam, std::int64_t lParam) override;

protected:
    void Run() override;

private:
    void OnInitDialog();
    void Handle(const platform::QueuedMessage& message);
    void OnFSCommand(const std::string& command);
    void OnMainButton();
    void SetButtonCaption(const std::string& caption);
    void SetOption(std::uint8_t& option, std::uint8_t value, const char* clip);

    FrontEnd& frontEnd_;
    Skin& skin_;
    platform::MessageQueue window_;
    ProgressSenders senders_{*this};
    update::RunState run_{senders_, *this};
    int dragging_ = 0;
    bool inputEnded_ = false;
};

}  // namespace ui

// Main dialog.
#include "ui/updater_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "settings/app_globals.h"
#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "settings/updater_options.h"
#include "platform/exit_process.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "ui/launch.h"
#include "ui/progress_texts.h"
#include "update/update_run.h"

namespace ui {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);
constexpr auto kCatchUpPatience = std::chrono::seconds(1);
// Handled by the UI thread after everything posted before it; wParam: the catch-up's number.
constexpr unsigned MsgCatchUp = 0x8010;
// Posted by the worker as its Run returns, so that the dialog learns at once, not a wait slice
// later, that no run is going.
constexpr unsigned MsgRunEnding = 0x8011;
// How long the dialog, told that Run returns, waits for the worker thread to say it has ended
// (microseconds, unless the message was handled after a new run had started).
constexpr auto kRunEndPatience = std::chrono::milliseconds(10);

constexpr int kCompletedRunWaits = 100;
constexpr const char* kRepairWaitsNote = "The game files can be repaired once the update has ended.";

int Signed32(std::uint64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }
int Signed32(std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

}  // namespace

CUpdaterDlg::CUpdaterDlg(FrontEnd& frontEnd)
    : WorkerThread(run_.stopRequested), frontEnd_(frontEnd), skin_(frontEnd.SkinMovie()) {}

void CUpdaterDlg::Post(platform::QueuedMessage message) {
    window_.Post(std::move(message));
    frontEnd_.MessagePosted();
}

void CUpdaterDlg::Run() {
    if (repairAsked_.exchange(false)) {
        update::RunPlayerRepair(run_);
    } else if (VerifyMode == 1) {
        update::RunVerify(run_);
    } else if (VerifyMode == 2) {
        update::RunRepair(run_);
    } else {
        update::RunUpdate(run_);
    }
    PostMessage(MsgRunEnding, 0, 0);
}

void CUpdaterDlg::OnInitDialog() {
    // The window has no caption; the title shows in the taskbar.
    frontEnd_.SetWindowTitle("Tesmarel");
    skin_.LoadMovie(0, ModuleDir + "zaduvav.skin.html");
    const int width = std::atoi(skin_.TGetProperty("bgtop", 8).c_str());
    const int height = std::atoi(skin_.TGetProperty("/", 9).c_str());
    const int noticeX = std::atoi(skin_.TGetProperty("notice", 0).c_str());
    const int noticeY = std::atoi(skin_.TGetProperty("notice", 1).c_str());
    const int noticeWidth = std::atoi(skin_.TGetProperty("notice", 8).c_str());
    const int noticeHeight = std::atoi(skin_.TGetProperty("notice", 9).c_str());
    skin_.TGotoFrame("pm1", 0);
    skin_.TGotoFrame("pm2", 0);
    skin_.SetVariable("p1", "");
    skin_.SetVariable("p2", "");
    skin_.SetVariable("status", "");
    for (const char* variable : {kAmountVariable, kSpeedVariable, kTimeLeftVariable}) skin_.SetVariable(variable, "");
    skin_.SetVariable("directlyRunText", UpdaterConfig.DirectlyRun);
    skin_.SetVariable("windowModeText", UpdaterConfig.WindowMode);
    senders_.ButtonText(UpdaterConfig.Cancel);
    for (const char* state : {"Up", "Over", "Down"}) {
        skin_.SetVariable(std::string("OptionText_") + state, UpdaterConfig.Option);
    }
    for (const char* state : {"Up", "Over", "Down"}) {
        skin_.SetVariable(std::string("CloseText_") + state, UpdaterConfig.Close);
    }
    skin_.TGotoFrame("windowmode", UpdaterOptions.WindowMode.load());
    skin_.TGotoFrame("startdirect", UpdaterOptions.DirectlyRun.load());
    for (const char* state : {"UP", "Over", "Down"}) {
        skin_.SetVariable(std::string("HomeURL_") + state, UpdaterConfig.Home);
    }
    // Shown once the skin holds its texts, so it appears with them.
    frontEnd_.PlaceWindow(0, 0, width, height);
    frontEnd_.ShowNotice(noticeX, noticeY, noticeWidth, noticeHeight, UpdaterConfig.Notice,
                         TextOrBuiltIn(UpdaterConfig.NoticeNotLoaded, kNoticeNotLoadedText));
    if (Start()) run_.mergeInProgress = 0;
}

void CUpdaterDlg::CatchUp() {
    // The UI thread shows messages in order anyway; its own boxes come between them.
    if (std::this_thread::get_id() == uiThread_) return;
    std::unique_lock lock(caughtUpMutex_);
    const std::uint64_t number = ++catchUpsPosted_;
    PostMessage(MsgCatchUp, number, 0);
    caughtUpChanged_.wait_for(lock, kCatchUpPatience, [&] { return catchUpsHandled_ >= number; });
}

int CUpdaterDlg::ClosingExitCode() const {
    return run_.completed ? kExitSuccess : kExitClosedBeforeComplete;
}

int CUpdaterDlg::DoModal() {
    uiThread_ = std::this_thread::get_id();
    OnInitDialog();
    frontEnd_.AttachDialog(*this);
    for (;;) {
        if (const auto message = frontEnd_.NextMessage(window_, kWaitSlice)) Handle(*message);
        if (inputEnded_ && !Running()) {
            // What the run posted last is still shown before the dialog goes.
            while (const auto message = frontEnd_.NextMessage(window_, std::chrono::milliseconds(0))) {
                Handle(*message);
            }
            if (!Running()) return ClosingExitCode();
        }
    }
}

void CUpdaterDlg::Handle(const platform::QueuedMessage& message) {
    switch (message.message) {
        case MsgFilePercent:
            skin_.SetVariable("p2", PercentText(Signed32(message.wParam)));
            skin_.TGotoFrame("pm2", Signed32(message.wParam));
            break;
        case MsgFileBytes:
            skin_.SetVariable("p2", KilobytesText(Signed32(message.wParam), Signed32(message.lParam)));
            break;
        case MsgMergeCount:
            skin_.SetVariable("p2", CountText(Signed32(message.wParam), Signed32(message.lParam)));
            break;
        case MsgTotalPercent:
            skin_.SetVariable("p1", PercentText(Signed32(message.wParam)));
            skin_.TGotoFrame("pm1", Signed32(message.wParam));
            break;
        case MsgStatusText:
            skin_.SetVariable("status", message.text);
            break;
        case MsgButtonText:
            SetButtonCaption(message.text);
            break;
        case MsgTransferText:
            skin_.SetVariable(message.text, message.argument);
            break;
        case MsgSkinCommand:
            OnFSCommand(message.text);
            break;
        case MsgInputEnded:
            inputEnded_ = true;
            break;
        case MsgRunEnding:
            AwaitEnd(kRunEndPatience);
            break;
        case MsgCatchUp: {
            std::lock_guard lock(caughtUpMutex_);
            catchUpsHandled_ = std::max(catchUpsHandled_, message.wParam);
            caughtUpChanged_.notify_all();
            break;
        }
        default:
            break;
    }
}

void CUpdaterDlg::SetButtonCaption(const std::string& caption) {
    for (const char* variable : {"Btn_Up_Text", "Btn_Over_Text", "Btn_Down_Text"}) {
        skin_.SetVariable(variable, caption);
    }
}

void CUpdaterDlg::SetOption(std::atomic<std::uint8_t>& option, std::uint8_t value, const char* clip) {
    option = value;
    SaveOptions();
    skin_.TGotoFrame(clip, value);
}

void CUpdaterDlg::OnFSCommand(const std::string& command) {
    if (command == "beginDrag") {
        dragging_ = 1;
    } else if (command == "endDrag") {
        dragging_ = 0;
    } else if (command == "startdirect") {
        SetOption(UpdaterOptions.DirectlyRun, 1, "startdirect");
    } else if (command == "donotstartdirect") {
        SetOption(UpdaterOptions.DirectlyRun, 0, "startdirect");
    } else if (command == "startwindow") {
        SetOption(UpdaterOptions.WindowMode, 1, "windowmode");
    } else if (command == "donotstartwindow") {
        SetOption(UpdaterOptions.WindowMode, 0, "windowmode");
    } else if (command == "Btn") {
        OnMainButton();
    } else if (command == "option") {
        TellPlayerIfAny(OpenOptionTool());
    } else if (command == "repair") {
        // One worker at a time: the files are checked once the update run has ended. A run that
        // reported its completion ends at once.
        for (int wait = 0; wait < kCompletedRunWaits && Running() && run_.completed; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (Running()) return TellPlayerIfAny(kRepairWaitsNote);
        repairAsked_ = true;
        Start();
    } else if (command == "home") {
        TellPlayerIfAny(OpenHomePage());
    } else if (command == "close") {
        if (run_.mergeInProgress != 0) {
            platform::MessageBox(UpdaterConfig.MergingWarning, platform::ApplicationName(),
                                 platform::kFailureBoxFlags);
        } else {
            platform::ExitProcess(ClosingExitCode(), ExitCodeMeaning(ClosingExitCode()));
        }
    }
}

void CUpdaterDlg::TellPlayerIfAny(const std::string& note) {
    if (!note.empty()) frontEnd_.TellPlayer(note);
}

// The question holds the run where it is: until the player answers, nothing new is applied,
// completed or started. A run that is already reporting its end is not asked about.
void CUpdaterDlg::AskToCancel() {
    if (!Running() || !Suspend()) return;
    const int answer = platform::MessageBox(UpdaterConfig.CancelQuestion, platform::ApplicationName(),
                                            platform::kQuestionBoxFlags);
    // The stop is raised before the worker goes on, so it meets the stop at the very poll where
    // it waited, and a held worker cannot have ended meanwhile.
    if (answer == platform::IDYES) {
        Stop(std::chrono::milliseconds(0));
        senders_.ButtonText(UpdaterConfig.Update);
    }
    Resume();
}

void CUpdaterDlg::OnMainButton() {
    const std::string caption = skin_.GetVariable("Btn_Up_Text");
    if (caption == UpdaterConfig.Cancel) {
        AskToCancel();
    } else if (caption == UpdaterConfig.Update) {
        if (Running()) return;
        senders_.ButtonText(UpdaterConfig.Cancel);
        Start();
    } else if (caption == UpdaterConfig.Start) {
        LaunchGame();
        platform::ExitProcess(kExitSuccess, "the game was started");
    }
}

}  // namespace ui

// Terminal modes, and the signal handlers that put them back. The state lives in one static
// record because the handlers may use nothing else, and only async-signal-safe calls.
#include "ui/front/console/terminal_session.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ui::console {
namespace {

constexpr int kHandled[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGINT,  SIGTERM, SIGHUP,
                            SIGQUIT,  SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

struct ActiveTerminal {
    int outFd = -1;
    int keyFd = -1;  // -1: no modes to set
    termios saved{};
    termios screen{};
    std::atomic<bool> entered{false};
    std::atomic<bool> ended{false};  // left for good: a continued process does not enter again
    std::atomic<int> exitRow{1};
    std::atomic<bool> exitLineFeed{false};
    std::atomic<bool> wholeRepaint{false};
    std::atomic<ThrottledRedraw*> redraw{nullptr};
    struct sigaction previous[NSIG]{};
    bool installed[NSIG]{};
};

ActiveTerminal active;

void WriteAllSafely(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(active.outFd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteSafely(const char* text) { WriteAllSafely(text, std::strlen(text)); }

// The decimal digits of a positive number, without the C library's formatting.
void WriteNumberSafely(int value) {
    char digits[12];
    std::size_t start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && start > 0);
    WriteAllSafely(digits + start, sizeof digits - start);
}

void Enter() {
    if (active.ended.load() || active.entered.exchange(true)) return;
    if (active.keyFd >= 0) ::tcsetattr(active.keyFd, TCSANOW, &active.screen);
    WriteSafely("\x1b[?25l");
}

void LeaveSafely() {
    if (!active.entered.exchange(false)) return;
    // CAN first: it ends an escape sequence another thread may have been writing.
    WriteSafely("\x18\x1b[");
    WriteNumberSafely(active.exitRow.load());
    WriteSafely(";1H\x1b[0m\x1b[?25h");
    if (active.exitLineFeed.load()) WriteSafely("\n");
    if (active.keyFd >= 0) ::tcsetattr(active.keyFd, TCSANOW, &active.saved);
}

void LeaveForGood() {
    active.ended = true;
    LeaveSafely();
}

void WakeRedraw() {
    active.wholeRepaint = true;
    if (ThrottledRedraw* redraw = active.redraw.load()) redraw->Request();
}

void OnSignal(int signal);

void Install(int signal) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void OnSignal(int signal) {
    const int savedErrno = errno;
    if (signal == SIGWINCH) {
        WakeRedraw();
    } else if (signal == SIGCONT) {
        Enter();
        WakeRedraw();
    } else if (signal == SIGTSTP) {
        LeaveSafely();
        // Stop as the default action would; running again, the handler is ours once more.
        ::signal(SIGTSTP, SIG_DFL);
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::raise(SIGTSTP);
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
        Install(SIGTSTP);
        // Continued, or never stopped: the kernel drops the stop of a process group no shell
        // could resume (an orphaned one).
        Enter();
        WakeRedraw();
    } else {
        LeaveForGood();
        // Ends the process as it would have ended: delivered once this handler returns.
        ::sigaction(signal, &active.previous[signal], nullptr);
        ::raise(signal);
    }
    errno = savedErrno;
}

}  // namespace

ScreenSize TerminalSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
    return {size.ws_col, size.ws_row};
}

TerminalSession::TerminalSession(int outFd, int keyFd) {
    active.outFd = outFd;
    active.keyFd = -1;
    if (keyFd >= 0 && ::tcgetattr(keyFd, &active.saved) == 0) {
        active.keyFd = keyFd;
        active.screen = active.saved;
        active.screen.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        active.screen.c_cc[VMIN] = 1;
        active.screen.c_cc[VTIME] = 0;
    }
    active.ended = false;
    active.exitRow = 1;
    active.exitLineFeed = false;
    active.wholeRepaint = false;
    static const bool registered = std::atexit(LeaveForGood) == 0;
    static_cast<void>(registered);
    for (int signal : kHandled) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // A signal the process was told to ignore (nohup, a background job) stays ignored.
        active.installed[signal] = previous.sa_handler != SIG_IGN;
        if (!active.installed[signal]) continue;
        active.previous[signal] = previous;
        Install(signal);
    }
    Enter();
}

TerminalSession::~TerminalSession() {
    Leave();
    for (int signal : kHandled) {
        if (active.installed[signal]) ::sigaction(signal, &active.previous[signal], nullptr);
    }
    active.redraw = nullptr;
}

void TerminalSession::SetExitCursor(ExitCursor cursor) {
    active.exitRow = cursor.row;
    active.exitLineFeed = cursor.lineFeed;
}

void TerminalSession::WakeOnResize(ThrottledRedraw* redraw) { active.redraw = redraw; }

bool TerminalSession::TakeWholeRepaint() { return active.wholeRepaint.exchange(false); }

void TerminalSession::Leave() { LeaveForGood(); }

}  // namespace ui::console

// Pseudo-terminals for tests.
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace testing_support {

// The kernel window size and screen_ start at the same columns and rows.
PseudoTerminal::PseudoTerminal(int columns, int rows) : screen_(columns, rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::openpty(&testSide_, &programSide_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Programs started by the test get the program's side only where it is handed to them.
    ::fcntl(testSide_, F_SETFD, FD_CLOEXEC);
    ::fcntl(programSide_, F_SETFD, FD_CLOEXEC);
    // The eventfd exists before the reader thread starts, so the destructor can always wake that
    // thread's poll.
    stopRead_ = ::eventfd(0, EFD_CLOEXEC);
    reader_ = std::thread([this] { ReadAll(); });
}

// The eventfd write wakes the reader, and the join comes before any close, so the thread never
// polls or reads a closed descriptor.
PseudoTerminal::~PseudoTerminal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopRead_, &one, sizeof one);
    reader_.join();
    ::close(stopRead_);
    ::close(programSide_);
    ::close(testSide_);
}

// Ends on the stop signal, on a poll or read error, or at end of file. The stop signal is checked
// before reading, so output still pending when the destructor runs is dropped.
void PseudoTerminal::ReadAll() {
    for (;;) {
        pollfd ready[2] = {{testSide_, POLLIN, 0}, {stopRead_, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (ready[1].revents != 0) return;
        char bytes[4096];
        const ssize_t got = ::read(testSide_, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        // The raw bytes and the screen are updated under one lock, and waiters are woken after
        // each chunk.
        std::lock_guard lock(mutex_);
        output_.append(bytes, static_cast<std::size_t>(got));
        screen_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
        fed_.notify_all();
    }
}

void PseudoTerminal::Type(std::string_view keys) {
    [[maybe_unused]] const ssize_t written = ::write(testSide_, keys.data(), keys.size());
}

// The lock keeps the screen from being resized halfway through a Feed on the reader thread.
void PseudoTerminal::Resize(int columns, int rows) {
    std::lock_guard lock(mutex_);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(testSide_, TIOCSWINSZ, &size);
    screen_.Resize(columns, rows);
}

termios PseudoTerminal::Modes() const {
    termios modes{};
    ::tcgetattr(programSide_, &modes);
    return modes;
}

bool PseudoTerminal::WaitFor(const std::function<bool(const VtScreen&)>& until, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any waiting, so a condition that already holds returns true
    // at once. At timeout the result is the predicate's last value.
    return fed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return until(screen_); });
}

bool PseudoTerminal::WaitForOutput(const std::function<bool(const std::string&)>& until, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return fed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return until(output_); });
}

bool PseudoTerminal::WaitForText(const std::string& text, int timeoutMs) {
    return WaitFor([&](const VtScreen& screen) { return screen.Shows(text); }, timeoutMs);
}

std::string PseudoTerminal::ScreenText() {
    std::lock_guard lock(mutex_);
    return screen_.Text();
}

std::string PseudoTerminal::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

// look runs with the lock held. std::mutex is not recursive, so look must not call any of this
// object's locking methods.
void PseudoTerminal::Inspect(const std::function<void(const VtScreen&)>& look) {
    std::lock_guard lock(mutex_);
    look(screen_);
}

}  // namespace testing_support

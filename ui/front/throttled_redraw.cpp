// The redraw thread.
#include "ui/front/throttled_redraw.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace ui {
namespace {

void Signal(int fd) noexcept {
    const std::uint64_t one = 1;
    // Only fails when the counter would overflow, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

ThrottledRedraw::ThrottledRedraw(std::chrono::milliseconds interval, std::function<void()> draw)
    : interval_(interval), draw_(std::move(draw)), wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (!wake_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { Loop(); });
}

ThrottledRedraw::~ThrottledRedraw() {
    stopping_ = true;
    Signal(wake_.Get());
    thread_.join();
}

void ThrottledRedraw::Request() noexcept {
    if (!pending_.exchange(true)) Signal(wake_.Get());
}

void ThrottledRedraw::Finish() {
    std::lock_guard lock(drawMutex_);
    if (!finished_) draw_();
    finished_ = true;
}

void ThrottledRedraw::Loop() {
    std::chrono::steady_clock::time_point lastDraw;
    for (;;) {
        std::uint64_t count = 0;
        if (::read(wake_.Get(), &count, sizeof count) < 0 && errno == EINTR) continue;
        if (stopping_) return;
        std::this_thread::sleep_until(lastDraw + interval_);
        if (stopping_) return;
        lastDraw = std::chrono::steady_clock::now();
        // Cleared before the draw: a request made while it draws brings another draw.
        pending_ = false;
        std::lock_guard lock(drawMutex_);
        if (!finished_) draw_();
    }
}

}  // namespace ui

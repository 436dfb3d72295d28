// The key reader.
#include "ui/front/console/key_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/message_box.h"
#include "ui/front/console/key_commands.h"
#include "ui/front/console/key_decoder.h"
#include "ui/front/skin.h"

namespace ui::console {
namespace {

// A terminal sends an escape sequence in one go; an ESC followed by nothing for this long was the
// Esc key.
constexpr int kEscapeWaitMs = 50;

}  // namespace

KeyInput::KeyInput(int fd, std::function<int(std::string_view clip)> frame)
    : fd_(fd), frame_(std::move(frame)), stop_(::eventfd(0, EFD_CLOEXEC)) {
    if (!stop_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    reader_ = std::thread([this] { ReadAll(); });
}

KeyInput::~KeyInput() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
    reader_.join();
}

void KeyInput::ReadAll() {
    KeyDecoder decoder;
    for (;;) {
        pollfd ready[2] = {{fd_, POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
        const int count = ::poll(ready, 2, decoder.AwaitingEscape() ? kEscapeWaitMs : -1);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        if (ready[1].revents != 0) return;
        if (count == 0) {
            decoder.EscapeTimedOut();
            continue;
        }
        char bytes[256];
        const ssize_t got = ::read(fd_, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        const std::string keys = decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
        std::lock_guard lock(mutex_);
        for (const char key : keys) Take(key);
        Deliver();
        answered_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    Deliver();
    answered_.notify_all();
}

void KeyInput::Take(char key) {
    if (!box_) {
        keys_.push_back(key);
    } else if (!box_->answer) {
        box_->answer = BoxAnswerForKey(key, box_->flags);
    }
}

void KeyInput::Deliver() {
    if (box_ || dialog_ == nullptr) return;
    for (; !keys_.empty(); keys_.pop_front()) {
        const char key = keys_.front();
        const bool windowMode = windowMode_.value_or(frame_("windowmode") != 0);
        const bool directStart = directStart_.value_or(frame_("startdirect") != 0);
        auto command = CommandForKey(key, windowMode, directStart);
        if (!command) continue;
        if (TogglesWindowMode(key)) windowMode_ = !windowMode;
        if (TogglesDirectStart(key)) directStart_ = !directStart;
        PostSkinCommand(*dialog_, {std::move(*command), {}});
    }
    if (ended_ && !endPosted_) {
        endPosted_ = true;
        dialog_->PostMessage(MsgInputEnded, 0, 0);
    }
}

void KeyInput::Attach(platform::MessageTarget& dialog) {
    std::lock_guard lock(mutex_);
    dialog_ = &dialog;
    Deliver();
}

int KeyInput::AnswerBox(unsigned flags, const std::function<void()>& show) {
    {
        std::lock_guard lock(mutex_);
        box_ = OpenBox{flags, std::nullopt};
    }
    show();
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return box_->answer.has_value() || ended_; });
    const int answer = box_->answer.value_or(platform::IsQuestion(flags) ? platform::IDNO : platform::IDOK);
    box_.reset();
    Deliver();
    return answer;
}

}  // namespace ui::console

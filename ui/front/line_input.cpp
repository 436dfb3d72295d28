// Routing input lines to boxes and to the dialog.
#include "ui/front/line_input.h"

#include "ui/front/skin.h"

namespace ui {
namespace {

SkinCommand CommandFromLine(const std::string& line) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

}  // namespace

LineInput::LineInput(std::istream& in) : in_(in), reader_([this] { ReadAll(); }) {}

LineInput::~LineInput() { reader_.join(); }

void LineInput::ReadAll() {
    std::string line;
    while (std::getline(in_, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        Deliver();
        arrived_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    Deliver();
    arrived_.notify_all();
}

void LineInput::Deliver() {
    if (boxOpen_ || dialog_ == nullptr) return;
    for (auto* queue : {&kept_, &lines_}) {
        while (!queue->empty()) {
            PostSkinCommand(*dialog_, CommandFromLine(queue->front()));
            queue->pop_front();
        }
    }
    if (ended_ && !endPosted_) {
        endPosted_ = true;
        dialog_->PostMessage(MsgInputEnded, 0, 0);
    }
}

void LineInput::OpenBox() {
    std::lock_guard lock(mutex_);
    boxOpen_ = true;
}

void LineInput::CloseBox() {
    std::lock_guard lock(mutex_);
    boxOpen_ = false;
    Deliver();
}

std::optional<std::string> LineInput::ReadLine() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !lines_.empty() || ended_; });
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void LineInput::Keep(std::string line) {
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(line));
}

void LineInput::Attach(platform::MessageTarget& dialog) {
    std::lock_guard lock(mutex_);
    dialog_ = &dialog;
    Deliver();
}

}  // namespace ui

// Lines a front-end reads from its input: answers to boxes, and skin commands.
#pragma once

#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/message_target.h"

namespace ui {

// One reader thread takes the stream's lines as they come. While a box is open, lines go to the
// box (ReadLine); a line the box does not take is kept (Keep) and comes after it as a command.
// Otherwise, once a dialog is attached, each line is posted to it as a MsgSkinCommand ("command"
// or "command argument"), in order, and MsgInputEnded follows the last. Before a dialog is
// attached, lines wait. Thread-safe; one box at a time.
class LineInput {
public:
    explicit LineInput(std::istream& in);
    // Waits for the reader, so the stream must have ended (the process itself ends through
    // ExitProcess, which runs no destructor).
    ~LineInput();
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    void OpenBox();
    void CloseBox();
    // The next line for the open box, without its line end; nullopt at the end of input.
    std::optional<std::string> ReadLine();
    // A line read for a box but not used by it.
    void Keep(std::string line);

    void Attach(platform::MessageTarget& dialog);

private:
    void ReadAll();
    // Posts what may be posted now. Called with mutex_ held.
    void Deliver();

    std::istream& in_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> kept_;   // lines a box did not take: they go first
    std::deque<std::string> lines_;  // lines read and not yet taken
    bool ended_ = false;
    bool endPosted_ = false;
    bool boxOpen_ = false;
    platform::MessageTarget* dialog_ = nullptr;
    std::thread reader_;
};

}  // namespace ui

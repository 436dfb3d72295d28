// The headless front-end's input: box answers and skin commands, one a line.
#pragma once

#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <string>

namespace ui::headless {

// Reads lines from one stream. A box reads its answer with ReadLine; lines that are not the
// answer are kept (Keep) and come out first, in order, through TakeCommand. Owned by the
// headless front-end; thread-safe. The end of input is sticky: once reached, ReadLine gives
// nullopt at once for good.
class CommandInput {
public:
    explicit CommandInput(std::istream& in) : in_(in) {}
    // The next line from the stream without its line end, or nullopt at the end of input.
    std::optional<std::string> ReadLine();
    // Keeps a line that was read but not used, for TakeCommand.
    void Keep(std::string line);
    // The oldest kept line, or nullopt when none is kept.
    std::optional<std::string> TakeCommand();

private:
    std::mutex readMutex_;  // held while a read blocks; never needed to keep or take
    std::istream& in_;
    bool ended_ = false;
    std::mutex keptMutex_;
    std::deque<std::string> kept_;
};

}  // namespace ui::headless

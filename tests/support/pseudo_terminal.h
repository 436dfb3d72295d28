// A pseudo-terminal for tests: a program writes to one side as to a terminal, the test types on
// the other and watches the screen it draws.
#pragma once

#include <termios.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/vt_screen.h"

namespace testing_support {

// Opens a pseudo-terminal of `columns` x `rows` (the program's side in the usual modes) and reads
// everything written to it on a thread of its own into a VtScreen. The test's copy of the
// program's side stays open, so the terminal lives on after the program has gone and its modes
// can still be read. Thread-safe.
class PseudoTerminal {
public:
    PseudoTerminal(int columns, int rows);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The program's side: a terminal.
    int ProgramSide() const { return programSide_; }
    // Types `keys` as a player would (through the terminal's line discipline).
    void Type(std::string_view keys);
    // Changes the window size (the kernel tells the terminal's foreground process group).
    void Resize(int columns, int rows);
    // The terminal's modes now.
    termios Modes() const;

    // Waits up to `timeoutMs` until `until` holds for the screen; whether it did.
    bool WaitFor(const std::function<bool(const VtScreen&)>& until, int timeoutMs = 10000);
    // Waits up to `timeoutMs` until `until` holds for every byte written so far; whether it did.
    bool WaitForOutput(const std::function<bool(const std::string&)>& until, int timeoutMs = 10000);
    // Waits until the screen shows `text` (on one row).
    bool WaitForText(const std::string& text, int timeoutMs = 10000);
    // The screen as a text, and every byte written so far.
    std::string ScreenText();
    std::string Output();
    // Runs `look` on the screen while no output is fed into it.
    void Inspect(const std::function<void(const VtScreen&)>& look);

private:
    void ReadAll();

    int testSide_ = -1;
    int programSide_ = -1;
    int stopRead_ = -1;  // an eventfd that ends the reader
    mutable std::mutex mutex_;
    std::condition_variable fed_;
    VtScreen screen_;
    std::string output_;
    std::thread reader_;
};

}  // namespace testing_support

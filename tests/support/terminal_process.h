// A program run by a test on a pseudo-terminal of its own, as a player runs it in a terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"

namespace testing_support {

// Starts `argv` in a new session whose controlling terminal is a PseudoTerminal of `columns` x
// `rows` (stdin, stdout and stderr on it), with the test's environment plus `environment`
// ("NAME=value", overriding). The destructor kills a program that is still running.
class TerminalProcess {
public:
    TerminalProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    int columns = 80, int rows = 24);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    PseudoTerminal& Terminal() { return terminal_; }
    // Sends a signal to the program.
    void Signal(int signal);
    // Exit code after the program ended; -1 when it did not end in time; 128 + N when signal N
    // ended it.
    int Wait(int timeoutMs = 10000);
    pid_t Pid() const { return pid_; }

private:
    PseudoTerminal terminal_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

}  // namespace testing_support

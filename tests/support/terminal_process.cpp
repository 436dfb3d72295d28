// Programs on a pseudo-terminal.
#include "tests/support/terminal_process.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace testing_support {

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                 int columns, int rows)
    : terminal_(columns, rows) {
    pid_ = StartProgram(argv, environment, [this] {
        const int terminal = terminal_.ProgramSide();
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal, fd);
        // The test may have ignored or blocked signals the program expects in their usual state.
        for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGHUP}) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
}

TerminalProcess::~TerminalProcess() {
    if (!exited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void TerminalProcess::Signal(int signal) { ::kill(pid_, signal); }

int TerminalProcess::Wait(int timeoutMs) {
    if (!exited_ && !AwaitExit(pid_, status_, timeoutMs)) return -1;
    exited_ = true;
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace testing_support

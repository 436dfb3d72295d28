// Forked test children with collected stderr.
#include "tests/support/forked_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

// Only a body that returns reaches the exit code 100 below; a body that throws or ends the process
// itself decides the outcome on its own.
ChildOutcome RunInForkedChild(const std::function<void()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], STDERR_FILENO);
        body();
        ::_exit(100);
    }
    ::close(pipeFds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t got;
    // The loop ends at end of file, which comes once every holder of the write end, the child
    // included, has closed it. Reading before waitpid keeps a child with a lot of stderr from
    // blocking on a full pipe.
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        outcome.errorOutput.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// SIGXFSZ is ignored first, so writing past the zero-byte limit fails with EFBIG instead of
// killing the process.
void FailEveryFileGrowth() {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testing_support

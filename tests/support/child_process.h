// A child program run by a test, with its stdin and stdout on pipes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Starts `argv` with the test's environment plus `environment` ("NAME=value", overriding). The
// child runs `prepare` (descriptors, session) between fork and exec; a program that cannot be
// executed ends with 127. Throws when it cannot fork.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::function<void()>& prepare);
// Waits up to `timeoutMs` for `pid` to end; true with its wait status then.
bool AwaitExit(pid_t pid, int& status, int timeoutMs);

// Starts `argv` with the test's environment plus `environment` ("NAME=value", overriding) and
// talks to it line by line. The destructor kills a child that is still running.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Write(const std::string& bytes);
    void WriteLine(const std::string& line) { Write(line + "\n"); }
    void CloseInput();
    // The next stdout line without its LF; nullopt at the end of output or after `timeoutMs`.
    std::optional<std::string> ReadLine(int timeoutMs = 10000);
    // Every remaining stdout line, until the end of output (or the timeout).
    std::vector<std::string> ReadRemainingLines(int timeoutMs = 10000);
    // Exit code after the child ended; -1 when it was killed by a signal or did not end in time.
    int Wait(int timeoutMs = 10000);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
    bool exited_ = false;
    int status_ = 0;
};

}  // namespace testing_support

// Running a piece of a test in a forked child, with the child's stderr collected through a pipe.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

struct ChildOutcome {
    int exitCode = -1;  // -1: killed by a signal
    std::string errorOutput;
};

// Forks, runs `body` in the child with stderr going to a pipe, and waits. A body that returns
// ends the child with exit code 100. Unlike a death test, the child's stderr is not a file, so a
// body may limit the size of files it writes (RLIMIT_FSIZE) and still report.
ChildOutcome RunInForkedChild(const std::function<void()>& body);

// Call inside a forked child: from then on every write that would make a regular file grow fails
// with EFBIG, a real write error (pipes are not affected).
void FailEveryFileGrowth();

}  // namespace testing_support

// The curl command-line client, as an independent HTTP client for the server fixtures' tests.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CurlOutcome {
    int exitCode = -1;   // curl's exit code (18: partial file); -1 when killed by a signal
    std::string output;  // everything curl wrote to stdout
};

// Runs `curl -s --max-time 30 ARGS...` and waits for it.
CurlOutcome RunCurl(const std::vector<std::string>& args);

}  // namespace testing_support

// Running the patchtool binary as an operator does, for the tool's tests.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace tool_testing {

struct ToolRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// text as one word of a POSIX shell command line.
std::string Quoted(const std::string& text);

// Runs patchtool with `arguments` (already quoted) and stdin from /dev/null; stdout and stderr
// are captured in files of `work`.
ToolRun RunPatchtool(const testing_support::TempDir& work, const std::string& arguments);

}  // namespace tool_testing

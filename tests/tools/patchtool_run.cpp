// Running patchtool from tests.
#include "tests/tools/patchtool_run.h"

namespace tool_testing {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ToolRun RunPatchtool(const testing_support::TempDir& work, const std::string& arguments) {
    const std::string out = (work / "stdout.txt").string();
    const std::string err = (work / "stderr.txt").string();
    const int status = testing_support::RunShell(std::string(PATCHTOOL_PATH) + " " + arguments + " >" + Quoted(out) +
                                                 " 2>" + Quoted(err) + " </dev/null");
    return {status, testing_support::ReadFileBytes(out), testing_support::ReadFileBytes(err)};
}

}  // namespace tool_testing

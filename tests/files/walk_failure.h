// Walks that must fail: run as the unprivileged user in a forked child, and what they report.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/forked_child.h"
#include "tests/support/recording_box_host.h"
#include "tests/support/unprivileged.h"

namespace files_testing {

// Runs body in a forked child that records boxes and has dropped root, so permissions hold.
inline testing_support::ChildOutcome RunUnprivileged(const std::function<void()>& body) {
    return testing_support::RunInForkedChild([&body] {
        testing_support::DropPrivileges();
        testing_support::RecordingBoxHost host;
        body();
    });
}

// What the child writes to stderr when SystemErrorExit reports operation with error.
inline std::string SystemErrorExitOutput(const std::string& operation, int error) {
    return "BOX 0 Error: " + operation + " failed with error " + std::to_string(error) + ": " +
           std::strerror(error) + "\nEXIT " + std::to_string(error) + "\n";
}

}  // namespace files_testing

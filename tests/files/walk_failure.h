// Walks that must fail: run as the unprivileged user in a forked child, and what they report.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "files/file_system_failure.h"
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

// Runs a walk in such a child; the failure it reports is written to stderr as "FAILED
// <operation> <error>" (the existence test's as "FAILED existence <error>").
inline testing_support::ChildOutcome RunUnprivilegedWalk(const std::function<void()>& walk) {
    return RunUnprivileged([&walk] {
        try {
            walk();
        } catch (const files::WalkFailure& failure) {
            std::fprintf(stderr, "FAILED %s %d\n", failure.Operation().c_str(), failure.Error());
        } catch (const files::ExistenceTestFailure& failure) {
            std::fprintf(stderr, "FAILED existence %d\n", failure.Error());
        }
    });
}

inline std::string FailedOutput(const std::string& operation, int error) {
    return "FAILED " + operation + " " + std::to_string(error) + "\n";
}

}  // namespace files_testing

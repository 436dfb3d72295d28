// Running the real updater headless on a temporary installation, and reading its events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/json_line.h"
#include "tests/support/temp_dir.h"

namespace e2e {

// One expected event: "box" with flags and text (caption is always "updater"; a text ending in
// "..." expects a box text that begins with what comes before), "answer" with its word, "exit"
// with its code.
struct Expected {
    std::string ev;
    long long number;  // flags of a box, code of an exit; unused for an answer
    std::string text;  // text of a box, word of an answer
};

Expected BoxEvent(unsigned flags, const std::string& text);
Expected AnswerEvent(const std::string& word);
Expected ExitEvent(int code);

// Compares events with expectations, reporting the first difference.
void ExpectEvents(const std::vector<testing_support::JsonEvent>& events,
                  const std::vector<Expected>& expected);

// The start-up's part of a run's events: those before the main dialog's first skin event, and the
// final exit. What the update run shows in between (it cannot reach the tests' unused server)
// belongs to the run's own tests.
std::vector<testing_support::JsonEvent> StartupEvents(const std::vector<testing_support::JsonEvent>& events);

// ExpectEvents on the start-up's part.
void ExpectStartup(const std::vector<testing_support::JsonEvent>& events,
                   const std::vector<Expected>& expected);

// A temporary installation with its own lock directory; runs build/updater on it headless.
class UpdaterTest : public testing::Test {
protected:
    // Starts the updater with --ui headless --dir <installation> and `arguments`.
    std::unique_ptr<testing_support::ChildProcess> Launch(const std::vector<std::string>& arguments = {},
                                                          const std::vector<std::string>& environment = {});
    // Starts it, writes `input`, closes stdin and collects every line. Each line must be JSON.
    std::vector<testing_support::JsonEvent> RunToEnd(const std::vector<std::string>& arguments,
                                                     const std::string& input, int& exitCode,
                                                     const std::vector<std::string>& environment = {});
    // Reads one line and parses it (an empty event when there is none or it is not JSON).
    static testing_support::JsonEvent NextEvent(testing_support::ChildProcess& child);

    testing_support::TempDir install_;
    testing_support::TempDir runtime_;
};

}  // namespace e2e

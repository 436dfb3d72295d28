// Running the updater binary for end-to-end tests.
#include "tests/e2e/updater_run.h"

namespace e2e {

Expected BoxEvent(unsigned flags, const std::string& text) { return {"box", flags, text}; }
Expected AnswerEvent(const std::string& word) { return {"answer", 0, word}; }
Expected ExitEvent(int code) { return {"exit", code, ""}; }

void ExpectEvents(const std::vector<testing_support::JsonEvent>& events,
                  const std::vector<Expected>& expected) {
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const auto& event = events[i];
        EXPECT_EQ(event.Text("ev"), expected[i].ev);
        if (expected[i].ev == "box") {
            EXPECT_EQ(event.Number("flags"), expected[i].number);
            EXPECT_EQ(event.Text("caption"), "updater");
            const std::string& text = expected[i].text;
            if (text.ends_with("...")) {
                EXPECT_TRUE(event.Text("text").starts_with(text.substr(0, text.size() - 3))) << event.Text("text");
            } else {
                EXPECT_EQ(event.Text("text"), text);
            }
        } else if (expected[i].ev == "answer") {
            EXPECT_EQ(event.Text("value"), expected[i].text);
        } else {
            EXPECT_EQ(event.Number("code"), expected[i].number);
        }
    }
}

std::vector<testing_support::JsonEvent> StartupEvents(const std::vector<testing_support::JsonEvent>& events) {
    std::vector<testing_support::JsonEvent> startup;
    for (const auto& event : events) {
        const std::string ev = event.Text("ev");
        if (ev == "var" || ev == "frame") break;
        startup.push_back(event);
    }
    if (startup.size() < events.size() && events.back().Text("ev") == "exit") {
        startup.push_back(events.back());
    }
    return startup;
}

void ExpectStartup(const std::vector<testing_support::JsonEvent>& events,
                   const std::vector<Expected>& expected) {
    ExpectEvents(StartupEvents(events), expected);
}

std::unique_ptr<testing_support::ChildProcess> UpdaterTest::Launch(
    const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {UPDATER_BINARY, "--ui", "headless", "--dir",
                                     install_.Path().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The run's fixed pauses only make tests slow. Under ThreadSanitizer the front-end's input
    // thread, which a process ending through exit() never joins, would be reported as leaked:
    // the threaded tests that start the updater look for races, not for that.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime_.Path().string(), "UPDATER_NO_PAUSES=1",
                                    "TSAN_OPTIONS=report_thread_leaks=0"};
    env.insert(env.end(), environment.begin(), environment.end());
    return std::make_unique<testing_support::ChildProcess>(argv, env);
}

std::vector<testing_support::JsonEvent> UpdaterTest::RunToEnd(
    const std::vector<std::string>& arguments, const std::string& input, int& exitCode,
    const std::vector<std::string>& environment) {
    auto child = Launch(arguments, environment);
    child->Write(input);
    child->CloseInput();
    std::vector<testing_support::JsonEvent> events;
    for (const std::string& line : child->ReadRemainingLines(60000)) {
        auto event = testing_support::ParseJsonEvent(line);
        EXPECT_TRUE(event) << "not a JSON line: " << line;
        if (event) events.push_back(*event);
    }
    exitCode = child->Wait(60000);
    return events;
}

testing_support::JsonEvent UpdaterTest::NextEvent(testing_support::ChildProcess& child) {
    const auto line = child.ReadLine(30000);
    if (!line) return {};
    return testing_support::ParseJsonEvent(*line).value_or(testing_support::JsonEvent{});
}

}  // namespace e2e

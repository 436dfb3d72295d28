// A box host for tests: records every box and the exit, answers from a script.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

// Records boxes in order and answers each with the next scripted answer, else OK (No for a
// question). Also writes every box to stderr as "BOX <flags> <caption>: <text>" and the exit as
// "EXIT <code>", so death tests can match what a child showed. Installs itself while it lives.
class RecordingBoxHost : public platform::BoxHost {
public:
    RecordingBoxHost();
    ~RecordingBoxHost() override;

    int ShowBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void BeforeExit(int code) override;

    void ScriptAnswer(int answer);
    std::vector<RecordedBox> Boxes() const;
    std::optional<int> ExitCode() const;

private:
    mutable std::mutex mutex_;
    std::deque<int> script_;
    std::vector<RecordedBox> boxes_;
    std::optional<int> exitCode_;
};

// An extended regular expression matching `text` literally, for death-test matchers.
std::string LiteralPattern(const std::string& text);

// The stderr pattern of one box written by RecordingBoxHost.
std::string BoxPattern(unsigned flags, const std::string& caption, const std::string& text);

}  // namespace testing_support

// Recording box host.
#include "tests/support/recording_box_host.h"

#include <cstdio>
#include <string_view>

namespace testing_support {

// Registers this object as the box host. The destructor unregisters with nullptr regardless of
// which host is current.
RecordingBoxHost::RecordingBoxHost() { platform::SetBoxHost(this); }

RecordingBoxHost::~RecordingBoxHost() { platform::SetBoxHost(nullptr); }

// The stderr line is written before recording, in the format BoxPattern rebuilds. Scripted answers
// are used first in, first out; once they run out, a question gets IDNO and anything else IDOK.
int RecordingBoxHost::ShowBox(const std::string& text, const std::string& caption, unsigned flags) {
    std::fprintf(stderr, "BOX %u %s: %s\n", flags, caption.c_str(), text.c_str());
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, caption, flags});
    if (!script_.empty()) {
        const int answer = script_.front();
        script_.pop_front();
        return answer;
    }
    return platform::IsQuestion(flags) ? platform::IDNO : platform::IDOK;
}

// The exit code is printed to stderr as well as kept, so a death test can match it after the child
// has gone.
void RecordingBoxHost::BeforeExit(int code) {
    std::fprintf(stderr, "EXIT %d\n", code);
    std::lock_guard lock(mutex_);
    exitCode_ = code;
}

void RecordingBoxHost::ScriptAnswer(int answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(answer);
}

std::vector<RecordedBox> RecordingBoxHost::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::optional<int> RecordingBoxHost::ExitCode() const {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

// Puts a backslash before each extended-regex special character; for example, "a.b" becomes
// "a\.b".
std::string LiteralPattern(const std::string& text) {
    constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
    std::string pattern;
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern;
}

// Rebuilds the exact line ShowBox prints, with flags in decimal as "%u" writes them, then escapes
// it.
std::string BoxPattern(unsigned flags, const std::string& caption, const std::string& text) {
    return LiteralPattern("BOX " + std::to_string(flags) + " " + caption + ": " + text);
}

}  // namespace testing_support

// The run's events for tests: every call noted, in order, as a line of text.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "update/run_events.h"

namespace testing_support {

// Notes each call as "status <line>", "total <percent>", "file <percent>", "bytes <done>/<total>",
// "items <done>/<total>", "entry <done>/<total>", "transfer <done>/<total> <bytes per second>",
// "button <caption>" or "launch". Thread-safe.
class RecordingRunEvents : public update::RunEvents {
public:
    void StatusLine(const std::string& line) override { Note("status " + line); }
    void TotalPercent(int percent) override { Note("total " + std::to_string(percent)); }
    void FilePercent(int percent) override { Note("file " + std::to_string(percent)); }
    void FileAmount(int done, int total, update::AmountKind kind) override {
        Note(std::string(kind == update::AmountKind::Bytes ? "bytes " : "items ") + std::to_string(done) + "/" +
             std::to_string(total));
    }
    void EntryProgress(std::uint64_t done, std::uint64_t total) override {
        Note("entry " + std::to_string(done) + "/" + std::to_string(total));
    }
    void TransferProgress(std::uint64_t done, std::uint64_t total, std::uint64_t bytesPerSecond) override {
        Note("transfer " + std::to_string(done) + "/" + std::to_string(total) + " " + std::to_string(bytesPerSecond));
    }
    void ButtonText(const std::string& caption) override { Note("button " + caption); }
    void LaunchGame() override { Note("launch"); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace testing_support

// One self-overwriting progress line on stderr, for long publisher work on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Shows "<phase>: <done>/<items> files, <n.n> MiB" at most every 100 ms while enabled (stderr is a
// terminal); silent otherwise. Owned by one command on one thread; cannot fail.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Ends any line shown and starts a phase of `items` files.
    void Start(const std::string& phase, std::size_t items);
    void AddBytes(std::uint64_t bytes);
    void ItemDone();
    // Shows the phase's final state and ends the line.
    void Finish();

private:
    void Show(bool force);

    bool enabled_;
    bool shown_ = false;
    std::string phase_;
    std::size_t items_ = 0;
    std::size_t done_ = 0;
    std::uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point lastShown_{};
};

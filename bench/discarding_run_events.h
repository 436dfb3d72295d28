// The run's events for the benchmarks: stands in for the dialog and drops every event.
#pragma once

#include <cstdint>
#include <string>

#include "update/run_events.h"

class DiscardingRunEvents : public update::RunEvents {
public:
    void StatusLine(const std::string&) override {}
    void TotalPercent(int) override {}
    void FilePercent(int) override {}
    void FileAmount(int, int, update::AmountKind) override {}
    void EntryProgress(std::uint64_t, std::uint64_t) override {}
    void TransferProgress(std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void ButtonText(const std::string&) override {}
    void LaunchGame() override {}
};

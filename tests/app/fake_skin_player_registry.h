// A skin-player registry for tests: scripted results, every call written to stderr.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/skin_player.h"

namespace app_testing {

// Answers Initialize and CreatePlayer as scripted and reports `version`; writes "REGISTRY <call>"
// to stderr for each call so a forked child's output shows the order of calls.
class FakeSkinPlayerRegistry : public platform::SkinPlayerRegistry {
public:
    FakeSkinPlayerRegistry(bool initializes, bool creates, std::int32_t version)
        : initializes_(initializes), creates_(creates), version_(version) {}
    bool Initialize() override {
        std::fputs("REGISTRY Initialize\n", stderr);
        return initializes_;
    }
    bool CreatePlayer() override {
        std::fputs("REGISTRY CreatePlayer\n", stderr);
        return creates_;
    }
    std::int32_t QueryVersionAndRelease() override {
        std::fputs("REGISTRY QueryVersion\n", stderr);
        return version_;
    }
    void Uninitialize() override { std::fputs("REGISTRY Uninitialize\n", stderr); }

private:
    bool initializes_;
    bool creates_;
    std::int32_t version_;
};

}  // namespace app_testing

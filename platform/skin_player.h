// The skin-player registry: what stands in for COM and the Flash player control's registration.
#pragma once

#include <cstdint>

namespace platform {

// The registry the start-up check asks whether a usable skin player is installed. Each
// front-end provides one for the player it hosts. Used on the main thread during start-up only.
class SkinPlayerRegistry {
public:
    virtual ~SkinPlayerRegistry() = default;
    // Prepares the registry for this thread (CoInitialize); false on failure.
    virtual bool Initialize() = 0;
    // Creates the player (CoCreateInstance of the player's class); false when none can be made.
    virtual bool CreatePlayer() = 0;
    // Version of the player made by CreatePlayer (the control's dispatch id 132); releases it.
    virtual std::int32_t QueryVersionAndRelease() = 0;
    // Undoes Initialize (CoUninitialize).
    virtual void Uninitialize() = 0;
};

// A registry for a front-end whose skin player is built into the program: it always exists and
// reports one fixed version. Owned by that front-end; main thread; never fails.
class BuiltInSkinPlayerRegistry : public SkinPlayerRegistry {
public:
    explicit BuiltInSkinPlayerRegistry(std::int32_t version) : version_(version) {}
    bool Initialize() override { return true; }
    bool CreatePlayer() override { return true; }
    std::int32_t QueryVersionAndRelease() override { return version_; }
    void Uninitialize() override {}

private:
    std::int32_t version_;
};

}  // namespace platform

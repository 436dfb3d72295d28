// The hooks that settle helper threads before the process ends.
#include "platform/process_end_hook.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<ProcessEndHook*> living;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

}  // namespace

ProcessEndHook::ProcessEndHook(std::function<void()> settle) : settle_(std::move(settle)) {
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.living.push_back(this);
}

ProcessEndHook::~ProcessEndHook() {
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.living.erase(std::remove(hooks.living.begin(), hooks.living.end(), this), hooks.living.end());
}

void SettleBeforeProcessEnd() {
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    for (ProcessEndHook* hook : hooks.living) {
        if (hook->settled_) continue;
        hook->settled_ = true;
        hook->settle_();
    }
}

}  // namespace platform

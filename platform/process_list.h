// The names of the running processes (a process snapshot on Windows).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Lists running processes by executable name. Implementations are stateless and may be used
// from any thread. nullopt means the list could not be taken at all.
class ProcessLister {
public:
    virtual ~ProcessLister() = default;
    virtual std::optional<std::vector<std::string>> ExecutableNames() const = 0;
};

// Reads /proc: for every numeric entry the base name of its `exe` link, else its `comm` (the
// link is unreadable for other users' processes and for kernel threads). In /proc order.
class ProcProcessLister : public ProcessLister {
public:
    std::optional<std::vector<std::string>> ExecutableNames() const override;
};

}  // namespace platform

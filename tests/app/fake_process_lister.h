// A process list for tests.
#pragma once

#include "platform/process_list.h"

namespace app_testing {

// Returns the names it was given (nullopt: the list cannot be taken).
class FakeProcessLister : public platform::ProcessLister {
public:
    explicit FakeProcessLister(std::optional<std::vector<std::string>> names) : names_(std::move(names)) {}
    std::optional<std::vector<std::string>> ExecutableNames() const override { return names_; }

private:
    std::optional<std::vector<std::string>> names_;
};

}  // namespace app_testing

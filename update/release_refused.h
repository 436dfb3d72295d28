// Why a signed release, or one of its files, is not installed.
#pragma once

#include <stdexcept>

namespace update {

// what() names the file and the cause in one line, for the run's failure box. Thrown by value.
class ReleaseRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace update

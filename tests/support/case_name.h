// Test names for tables of cases: every case struct has a `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Name generator for INSTANTIATE_TEST_SUITE_P over case structs with a `const char* name`.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

}  // namespace testing_support

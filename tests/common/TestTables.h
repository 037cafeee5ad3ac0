#pragma once

#include <gtest/gtest.h>

#include <string>

// Test name of a table row that carries its own Name (letters, digits and '_').
struct TCaseName {
    template <class TCase>
    std::string operator()(const ::testing::TestParamInfo<TCase>& AInfo) const
    {
        return AInfo.param.Name;
    }
};

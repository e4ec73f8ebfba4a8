#pragma once

// Names for the cases of parameterised tests, so that a test's name says which
// case it runs.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace casenames {

// A case description made into a test name: letters and digits kept, every
// other run of characters one underscore.
inline std::string identifier(const std::string& description) {
    std::string name;
    for (unsigned char c : description) {
        if (std::isalnum(c))
            name += char(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P that names each case after one
// of its fields: NamedBy<&Case::name>().
template <auto Field> struct NamedBy {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return identifier(info.param.*Field);
    }
};

} // namespace casenames

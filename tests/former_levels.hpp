// The ways of forming the phi line's dense blocks that the tests run, each one forced in turn.
#pragma once

#include "numtheory/text/former_level.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace phi {

/// The level by its name in the tests' messages.
inline void PrintTo(FormerLevel level, std::ostream* out) {
    *out << formerLevelName(level);
}

} // namespace phi

namespace phi::testing_support {

/// The portable level, which every target has, and each vector level.
inline const FormerLevel formerLevels[] = {FormerLevel::portable, FormerLevel::avx2,
                                           FormerLevel::avx512};

/// A test run once for each level, skipped where the build or the processor lacks it.
class EachFormerLevel : public testing::TestWithParam<FormerLevel> {
protected:
    void SetUp() override {
        if (!formerLevelAvailable(GetParam())) {
            GTEST_SKIP() << "this build or this processor has no " << formerLevelName(GetParam());
        }
    }
};

inline std::string formerLevelLabel(const testing::TestParamInfo<FormerLevel>& level) {
    return formerLevelName(level.param);
}

} // namespace phi::testing_support

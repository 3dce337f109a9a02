// Each level's list of a block's entry places against the bits it is made from.
#include "former_levels.hpp"
#include "numtheory/text/entry_places.hpp"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

class EntryPlacesList : public testing_support::EachFormerLevel {};

TEST_P(EntryPlacesList, HoldsEverySetBitInOrderWhateverTheDensity) {
    const EntryPlaces places = entryPlacesFor(GetParam());
    if (places == nullptr) {
        GTEST_SKIP() << formerLevelName(GetParam()) << " forms entries straight from the bits";
    }
    std::mt19937_64 random(11);
    // Empty, full, and from one bit in 64 to all but one in 64.
    for (const unsigned oneIn : {0U, 1U, 2U, 3U, 7U, 64U, 1000U}) {
        for (int round = 0; round < 20; ++round) {
            std::uint64_t words[16] = {};
            std::vector<std::uint16_t> expected;
            for (std::uint16_t i = 0; i < 1000; ++i) {
                if (oneIn != 0 && random() % oneIn == 0) {
                    words[i / 64] |= std::uint64_t{1} << (i % 64);
                    expected.push_back(i);
                }
            }
            std::vector<std::uint16_t> found(1000 + 32, 0xFFFF);
            const std::size_t count = places(words, found.data());
            found.resize(count);
            ASSERT_EQ(found, expected) << "one bit in " << oneIn << ", round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EntryPlacesList, testing::ValuesIn(testing_support::formerLevels),
                         testing_support::formerLevelLabel);

} // namespace
} // namespace phi

// Each level's loop of the dense blocks against the plain sum of its definition, at every
// alignment of its target, at lengths around its vectors' widths and over each period.
#include "former_levels.hpp"
#include "numtheory/text/periodic_or.hpp"

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

class PeriodicOrLoop : public testing_support::EachFormerLevel {};

TEST_P(PeriodicOrLoop, StoresTheTextORedWithThePeriodAndNothingBeyondItsLastChunk) {
    const PeriodicOr loop = periodicOrFor(GetParam());
    std::mt19937 random(7);
    std::vector<char> text(2048 + 64);
    for (char& byte : text) {
        byte = static_cast<char>(random() & 0x7F);
    }
    constexpr char untouched = static_cast<char>(0xA5);
    // The periods of entries of 6 to 12 bytes, lcm(entry, 64), and one of no entry's length.
    for (const std::size_t periodBytes : {64U, 192U, 320U, 448U, 576U, 704U, 128U}) {
        std::vector<char> period(periodBytes + 64);
        for (std::size_t i = 0; i < periodBytes; ++i) {
            period[i] = static_cast<char>(0x80 >> (random() % 8));
        }
        std::copy_n(period.begin(), 64, period.begin() + static_cast<std::ptrdiff_t>(periodBytes));
        for (const std::size_t bytes :
             {1U, 31U, 32U, 33U, 63U, 64U, 65U, 129U, 703U, 705U, 2048U}) {
            for (std::size_t offset = 0; offset < 64; ++offset) {
                alignas(64) char out[2048 + 3 * 64];
                std::fill(std::begin(out), std::end(out), untouched);
                loop(out + offset, text.data(), bytes, period.data(), periodBytes);
                for (std::size_t i = 0; i < bytes; ++i) {
                    ASSERT_EQ(out[offset + i], static_cast<char>(text[i] | period[i % periodBytes]))
                        << "byte " << i << " of " << bytes << ", period " << periodBytes
                        << ", target at " << offset << " past a 64-byte boundary";
                }
                for (std::size_t i = 0; i < offset; ++i) {
                    ASSERT_EQ(out[i], untouched) << "before the target, " << offset;
                }
                for (std::size_t i = offset + bytes + 63; i < sizeof out; ++i) {
                    ASSERT_EQ(out[i], untouched) << "past the last chunk, " << bytes;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PeriodicOrLoop, testing::ValuesIn(testing_support::formerLevels),
                         testing_support::formerLevelLabel);

} // namespace
} // namespace phi

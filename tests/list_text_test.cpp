// Windows of the list's text, formed on their own at each level, against the tests' model: at
// every change of digit count and at the last candidate, across the edges of blocks and of the
// index's parts, over runs of every candidate, of repeating patterns and of scattered entries.
#include "former_levels.hpp"
#include "numtheory/text/list_text.hpp"
#include "support/phi_line_model.hpp"
#include "test_lists.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

constexpr std::uint32_t lastCandidate = 2147483647;

// The list's values: every candidate up to 30000 (one to five digits), then around each power of
// ten from 10^5 to 10^9 and below the last candidate a run of every candidate, a stretch of the
// numbers coprime to 6, one of those coprime to 210 (more patterns than a former keeps) and one
// of scattered entries; and blocks with every candidate but one.
std::vector<std::uint32_t> listValues() {
    std::vector<std::uint32_t> values;
    const auto addRange = [&](std::uint32_t first, std::uint32_t last, std::uint32_t coprimeTo) {
        for (std::uint64_t k = first; k <= last; ++k) {
            if (std::gcd(k, std::uint64_t{coprimeTo}) == 1) {
                values.push_back(static_cast<std::uint32_t>(k));
            }
        }
    };
    std::mt19937 random(2147483647);
    const auto addScattered = [&](std::uint32_t first, std::uint32_t last) {
        for (std::uint64_t k = first; k <= last; ++k) {
            if (random() % 7 == 0) {
                values.push_back(static_cast<std::uint32_t>(k));
            }
        }
    };
    addRange(1, 30000, 1);
    for (std::uint32_t power = 100000; power <= 1000000000; power *= 10) {
        addRange(power - 6000, power + 6000, 1);
        addRange(power + 6001, power + 40000, 6);
        addRange(power + 40001, power + 70000, 210);
        addScattered(power + 70001, power + 90000);
    }
    // Blocks that lack only their last candidate, only their first (on a word's edge and not),
    // only one between.
    for (std::uint32_t k = 1500000000; k < 1500010000; ++k) {
        if (k != 1500000999 && k != 1500002000 && k != 1500004500 && k != 1500008000) {
            values.push_back(k);
        }
    }
    addScattered(lastCandidate - 60000, lastCandidate - 40001);
    addRange(lastCandidate - 40000, lastCandidate - 20001, 30);
    addRange(lastCandidate - 20000, lastCandidate, 1);
    return values;
}

struct ModelText {
    std::vector<std::uint32_t> values;
    std::vector<std::uint64_t> starts; // of each entry's digits in the text
    std::string text;
};

const ModelText& model() {
    static const ModelText built = [] {
        ModelText m;
        m.values = listValues();
        const std::string line = testing_support::phiLineOf({m.values.begin(), m.values.end()});
        m.text = line.substr(line.find('[') + 1, line.size() - line.find('[') - 3);
        std::uint64_t at = 0;
        for (const std::uint32_t v : m.values) {
            m.starts.push_back(at);
            at += std::to_string(v).size() + 2;
        }
        return m;
    }();
    return built;
}

const CoprimeList& bigList() {
    static const CoprimeList list = testing_support::listOf(model().values);
    return list;
}

// Where the text of the entry v, or of the first entry after it, begins.
std::uint64_t positionOf(std::uint32_t v) {
    const ModelText& m = model();
    const auto next = std::lower_bound(m.values.begin(), m.values.end(), v);
    return next == m.values.end() ? m.text.size()
                                  : m.starts[static_cast<std::size_t>(next - m.values.begin())];
}

std::string formed(const ListText& text, std::uint64_t from, std::uint64_t to) {
    std::string window(static_cast<std::size_t>(to - from), '\0');
    WindowSink sink(window.data(), window.size());
    text.form(from, to, sink);
    EXPECT_TRUE(sink.full());
    return window;
}

class ListTextWindows : public testing_support::EachFormerLevel {};

TEST_P(ListTextWindows, AreTheModelsWholeAndAroundEveryEdge) {
    const ModelText& m = model();
    // The edges: each change of digit count, blocks' first candidates in each kind of run, the
    // last candidate, and the text's ends.
    std::vector<std::uint64_t> edges = {0, m.text.size()};
    for (std::uint64_t power = 10; power <= 1000000000; power *= 10) {
        edges.push_back(positionOf(static_cast<std::uint32_t>(power)));
        if (power >= 100000) {
            for (const std::uint64_t past : {1000U, 7000U, 8000U, 41000U, 42000U, 71000U}) {
                edges.push_back(positionOf(static_cast<std::uint32_t>(power + past)));
            }
        }
    }
    for (const std::uint32_t block : {1U, 2U, 29U, 2147443U, 2147463U, 2147483U}) {
        edges.push_back(positionOf(1000 * block));
    }
    edges.push_back(positionOf(lastCandidate));
    for (const std::uint32_t partBlocks : {1U, 3U, 32U}) {
        const ListText text(bigList(), partBlocks, GetParam(), 1);
        ASSERT_EQ(text.length(), m.text.size());
        ASSERT_TRUE(formed(text, 0, text.length()) == m.text) << "whole, parts of " << partBlocks;
        for (const std::uint64_t edge : edges) {
            for (const std::uint64_t before : {0U, 1U, 2U, 11U, 4000U, 13000U}) {
                for (const std::uint64_t after : {0U, 1U, 3U, 12U, 5000U, 25000U}) {
                    const std::uint64_t from = edge - std::min(edge, before);
                    const std::uint64_t to = std::min<std::uint64_t>(edge + after, m.text.size());
                    ASSERT_TRUE(formed(text, from, to) ==
                                m.text.substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from)))
                        << "bytes " << from << " to " << to << ", parts of " << partBlocks;
                }
            }
        }
    }
}

// A window formed again by the same former, which keeps the patterns it has seen.
TEST_P(ListTextWindows, AreTheSameFormedAgainAndInAnyOrder) {
    const ModelText& m = model();
    const ListText text(bigList(), 32, GetParam(), 1);
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::uint64_t from = random() % m.text.size();
        const std::uint64_t to = std::min<std::uint64_t>(from + random() % 40000, m.text.size());
        ASSERT_TRUE(formed(text, from, to) == m.text.substr(static_cast<std::size_t>(from),
                                                            static_cast<std::size_t>(to - from)))
            << "bytes " << from << " to " << to;
    }
}

// Windows one after another, as a line's stretches are formed on one thread: each is found from
// where the one before it ended, also where that was within a block, at a part's edge or after
// blocks with no entries; and a window behind the last one still is found from its part.
TEST_P(ListTextWindows, AreTheModelsFormedOneAfterAnotherAndBackAgain) {
    const ModelText& m = model();
    for (const std::uint32_t partBlocks : {1U, 3U, 32U}) {
        const ListText text(bigList(), partBlocks, GetParam(), 1);
        const std::uint64_t sizes[] = {1, 2, 13, 4096, 11999, 16384, 262144};
        std::uint64_t from = 0;
        for (std::size_t i = 0; from < m.text.size(); ++i) {
            const std::uint64_t to =
                std::min<std::uint64_t>(from + sizes[i % std::size(sizes)], m.text.size());
            ASSERT_TRUE(
                formed(text, from, to) ==
                m.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)))
                << "bytes " << from << " to " << to << ", parts of " << partBlocks;
            if (i % 5 == 4 && from > 30000) { // back a little, then on from there
                const std::uint64_t back = from - 30000;
                ASSERT_TRUE(formed(text, back, back + 100) ==
                            m.text.substr(static_cast<std::size_t>(back), 100))
                    << "bytes " << back << " on, parts of " << partBlocks;
            }
            from = to;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ListTextWindows, testing::ValuesIn(testing_support::formerLevels),
                         testing_support::formerLevelLabel);

} // namespace
} // namespace phi

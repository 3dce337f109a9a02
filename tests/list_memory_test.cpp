// The list's memory given back page by page while the rest of the block is still read.
#include "platform/memory/list_memory.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

namespace phi {
namespace {

// Pages wholly inside the bytes given back read as zeros where the system takes them (natively
// on Linux; an emulator may ignore the advice), or as they were; every other byte of the block,
// those of the pages the bytes only partly cover included, stays as it was.
TEST(ListMemory, GivesBackOnlyThePagesWhollyInsideTheBytes) {
    const std::size_t page = listMemoryPageBytes();
    const std::size_t pages = 6;
    auto* const block = static_cast<unsigned char*>(acquireListMemory(pages * page));
    ASSERT_NE(block, nullptr);
    const struct {
        std::size_t from;
        std::size_t bytes;
        std::size_t firstPage; // wholly inside
        std::size_t endPage;
    } cases[] = {
        {page + 100, 3 * page - 50, 2, 4}, // from inside page 1 to inside page 4
        {0, 2 * page, 0, 2},               // whole pages from the first
        {4 * page, 2 * page - 1, 4, 5},    // the last page short by a byte
        {page + 1, page, 2, 2},            // no whole page
    };
    for (const auto& c : cases) {
        std::memset(block, 0xA5, pages * page);
        giveBackListPages(block + c.from, c.bytes);
        for (std::size_t p = 0; p < pages; ++p) {
            const unsigned char* const start = block + p * page;
            const bool kept =
                std::all_of(start, start + page, [](unsigned char b) { return b == 0xA5; });
            if (p < c.firstPage || p >= c.endPage) {
                EXPECT_TRUE(kept) << "page " << p << " of the bytes from " << c.from;
                continue;
            }
            const bool zeros =
                std::all_of(start, start + page, [](unsigned char b) { return b == 0; });
#if defined(__linux__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
            EXPECT_TRUE(zeros) << "page " << p << " of the bytes from " << c.from;
#else
            EXPECT_TRUE(zeros || kept) << "page " << p << " of the bytes from " << c.from;
#endif
        }
    }
    releaseListMemory(block, pages * page);
}

} // namespace
} // namespace phi

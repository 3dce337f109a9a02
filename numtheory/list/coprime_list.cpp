// The coprime list's bitmap: one block of whole pages, counted by the memory budget.
#include "numtheory/list/coprime_list.hpp"

#include "failure/out_of_memory_error.hpp"
#include "platform/memory/list_memory.hpp"

#include <utility>

namespace phi {

// Bit 0 has a place too, so lastCandidate 64 needs 64 / 64 + 1 = 2 words.
CoprimeList::CoprimeList(std::uint32_t lastCandidate)
    : wordCount_(std::size_t{lastCandidate} / 64 + 1) {
    const std::size_t pageBytes = listMemoryPageBytes();
    const std::size_t bytes = wordCount_ * sizeof(std::uint64_t);
    // Rounded up to whole pages: 16 bytes take one full page. The rounded size is kept because
    // release() must hand back the same one.
    blockBytes_ = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    words_ = static_cast<std::uint64_t*>(acquireListMemory(blockBytes_));
    if (words_ == nullptr) {
        raiseOutOfMemory();
    }
}

// The source is left as an empty list, so its destructor has no block to give back.
CoprimeList::CoprimeList(CoprimeList&& other) noexcept
    : words_(std::exchange(other.words_, nullptr)), wordCount_(std::exchange(other.wordCount_, 0)),
      blockBytes_(std::exchange(other.blockBytes_, 0)), length_(std::exchange(other.length_, 0)) {}

CoprimeList& CoprimeList::operator=(CoprimeList&& other) noexcept {
    if (this != &other) {
        // The old block goes back before its pointer and size are overwritten; without the self
        // check, this would free the very block being moved.
        release();
        words_ = std::exchange(other.words_, nullptr);
        wordCount_ = std::exchange(other.wordCount_, 0);
        blockBytes_ = std::exchange(other.blockBytes_, 0);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

CoprimeList::~CoprimeList() {
    release();
}

// Leaves wordCount_ stale, so the callers overwrite it or end the object.
void CoprimeList::release() noexcept {
    releaseListMemory(words_, blockBytes_);
    words_ = nullptr;
}

} // namespace phi

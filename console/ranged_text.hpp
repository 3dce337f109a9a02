// A text of known length, any stretch of which can be formed on its own.
#pragma once

#include "console/text_sink.hpp"

#include <cstdint>

namespace phi {

/// A text whose length is known before any of it is formed, and whose every stretch can be formed
/// without forming what comes before it: so threads can form different stretches of one line at
/// once, each straight into its place. Implemented by whoever knows the text.
class RangedText {
public:
    /// The whole text's bytes.
    virtual std::uint64_t length() const noexcept = 0;
    /// Puts bytes from .. to - 1 of the text into the sink, from <= to <= length(). It may put
    /// some bytes beyond `to` into a sink that drops them (see WindowSink), never into another.
    /// Called on any thread, for several stretches at once; raises only what the sink raises.
    virtual void form(std::uint64_t from, std::uint64_t to, TextSink& sink) const = 0;
    /// Says that no byte before `position` will be asked for again, so that what only those bytes
    /// needed may be given up. Called on any thread, at once with form() for later stretches,
    /// positions in any order; by default nothing is given up.
    virtual void doneBefore(std::uint64_t position) const noexcept { static_cast<void>(position); }

protected:
    RangedText() = default;
    RangedText(const RangedText&) = default;
    RangedText& operator=(const RangedText&) = default;
    ~RangedText() = default;
};

/// A stretch of memory that takes text up to its end and drops what comes after.
class WindowSink final : public TextSink {
public:
    WindowSink(char* start, std::size_t size) noexcept {
        spot_ = start;
        limit_ = start + size;
    }
    /// Whether every byte of the window is taken.
    bool full() const noexcept { return spot_ == limit_; }

private:
    void putPastTheEnd(std::string_view text) override {
        const std::size_t room = roomInPlace();
        std::memcpy(spot_, text.data(), room);
        spot_ += room;
    }
};

} // namespace phi

// Writing a long text on several threads: stretches formed at once, blocks written in order.
#pragma once

#include "console/output_stream.hpp"
#include "console/ranged_text.hpp"

namespace phi {

/// Hands the text to the stream exactly as put() would: the same bytes, one device write per
/// full buffer, the last partial buffer left pending. On up to `threads` threads (the calling one
/// included) the text is formed in stretches of whole buffers into at most 10 MiB of memory of
/// its own, each stretch written, in order, straight from there, the rest formed by the writer
/// alone where the others keep it waiting; on one thread or into a pipe or a socket, on the
/// calling thread alone, in stretches of 256 KiB; on a terminal,
/// where the text is short or where that memory is refused, in the stream's own buffer. A long
/// text into a pipe first asks the pipe to hold more. False
/// when the device refuses a write: the bytes written before it are exactly the text's beginning,
/// and nothing is formed after it. `stretchBlocks` buffers make a stretch.
/// A text at least this long into a pipe first asks it to hold pipeBytesForLongLine bytes.
inline constexpr std::uint64_t longLineBytes = std::uint64_t{16} << 20;
inline constexpr std::size_t pipeBytesForLongLine = std::size_t{1} << 20;

[[nodiscard]] bool putRangedText(OutputStream& stream, const RangedText& text, unsigned threads,
                                 std::size_t stretchBlocks);

} // namespace phi

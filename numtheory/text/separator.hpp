// The text that stands between two entries of the phi line's list.
#pragma once

#include <cstddef>
#include <string_view>

namespace phi {

/// Before every entry of the list but the first; the formers count an entry's text with it.
inline constexpr std::string_view separator = ", ";
inline constexpr std::size_t separatorBytes = separator.size();

} // namespace phi

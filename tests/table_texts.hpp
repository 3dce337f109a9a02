// The program's output texts for the unit tests, taken from the end-to-end table, so that each is
// written once: a line of a case, with the case's own values replaced by a test's.
#pragma once

#include "support/end_to_end_table.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace phi::testing_support {

/// The standard output of the table's case, without its final newline.
inline std::string tableLine(std::string_view caseName) {
    std::string line = expectedOutput(endToEndCase(caseName));
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

/// The text with the first `piece` in it replaced; raises when there is none.
inline std::string replaced(std::string text, std::string_view piece, std::string_view by) {
    const std::size_t at = text.find(piece);
    if (at == std::string::npos) {
        throw std::logic_error("no '" + std::string(piece) + "' in '" + text + "'");
    }
    return text.replace(at, piece.size(), by);
}

/// The diagnostic of exhausted memory, with its newline.
inline std::string outOfMemoryText() {
    return endToEndCase("memory_runs_out_while_the_coprime_list_grows").error;
}

/// The final flush's line when standard output met this error, with its newline.
inline std::string flushFailureText(int errorNumber) {
    return withErrorText(endToEndCase("full_device_short_result").error, errorNumber);
}

} // namespace phi::testing_support

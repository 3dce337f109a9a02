// The rows of the end-to-end table and how a run is compared with one.
#include "hardening/end_to_end_cases.hpp"

#include <cerrno>
#include <cstring>
#include <numeric>

namespace phi::hardening {

std::string phiLine(unsigned long n) {
    std::string list;
    unsigned long count = 0;
    for (unsigned long k = 1; k <= n; ++k) {
        if (std::gcd(k, n) == 1) {
            list += (count++ == 0 ? "" : ", ") + std::to_string(k);
        }
    }
    return "phi: " + std::to_string(count) + "   [" + list + "]\n";
}

std::string flushFailure(int errorNumber) {
    return std::string("Failed to flush stdout: ") + std::strerror(errorNumber) + "\n";
}

std::string escapedWriteFailure(int errorNumber) {
    return std::string("ErrnoException@console/line_writer.cpp(") + sourceLine + "):  (" +
           std::strerror(errorNumber) + ")\n" + flushFailure(errorNumber);
}

std::vector<EndToEndCase> endToEndCases() {
    const std::string conv = " when converting from type string to type ulong\n";
    const auto captured = OutputTarget::capture;
    const auto full = OutputTarget::fullDevice;
    const auto closed = OutputTarget::closedPipe;
    return {
        {"no_arguments", {}, captured, "", "", 0},
        {"three_arguments", {"1", "2", "3"}, captured, "", "", 0},
        {"four_arguments_not_converted", {"a", "\xFF", "", "-1"}, captured, "", "", 0},
        {"phi_of_zero", {"0"}, captured, "phi: 0   []\n", "", 0},
        {"phi_of_one", {"1"}, captured, "phi: 1   [1]\n", "", 0},
        {"phi_of_ten", {"10"}, captured, "phi: 4   [1, 3, 7, 9]\n", "", 0},
        {"phi_of_36_padded", {"0036"}, captured, phiLine(36), "", 0},
        {"phi_of_prime", {"65537"}, captured, phiLine(65537), "", 0},
        {"phi_long_line", {"100000"}, captured, phiLine(100000), "", 0},
        {"bad_number", {"12abc"}, captured, "Unexpected 'a'" + conv, "", 0},
        {"empty_argument", {""}, captured, "Unexpected end of input" + conv, "", 0},
        {"sign", {"+5"}, captured, "Unexpected '+'" + conv, "", 0},
        {"fullwidth_digit", {"\xEF\xBC\x95"}, captured, "Unexpected '\xEF\xBC\x95'" + conv, "", 0},
        {"overflow",
         {"18446744073709551616"},
         captured,
         "Overflow in integral conversion\n",
         "",
         0},
        {"largest_value_twice",
         {"18446744073709551615", "18446744073709551615"},
         captured,
         "18446744073709551615 and 18446744073709551615 are not coprime\n",
         "",
         0},
        {"truncated_utf8",
         {"\xFF"},
         captured,
         "Attempted to decode past the end of a string (at index 0)\n",
         "",
         0},
        {"malformed_utf8_after_digits",
         {"12\x80"},
         captured,
         "Invalid UTF-8 sequence (at index 2)\n",
         "",
         0},
        {"surrogate", {"\xED\xA0\x80"}, captured, "Invalid UTF-8 sequence (at index 0)\n", "", 0},
        {"residue", {"3", "10"}, captured, "1\n", "", 0},
        {"residue_reversed", {"10", "3"}, captured, "1\n", "", 0},
        {"residue_87_bit_power", {"12", "35"}, captured, "1\n", "", 0},
        {"residue_modulus_one", {"1", "1"}, captured, "0\n", "", 0},
        {"residue_base_zero", {"1", "0"}, captured, "0\n", "", 0},
        {"residue_medium", {"1000", "100003"}, captured, "1\n", "", 0},
        {"not_coprime", {"6", "4"}, captured, "4 and 6 are not coprime\n", "", 0},
        {"not_coprime_padded", {"06", "4"}, captured, "4 and 6 are not coprime\n", "", 0},
        {"zero_pair", {"0", "0"}, captured, "0 and 0 are not coprime\n", "", 0},
        {"first_bad_second_unread", {"x", "\xFF"}, captured, "Unexpected 'x'" + conv, "", 0},
        {"second_bad", {"5", "x"}, captured, "Unexpected 'x'" + conv, "", 0},
        {"second_overflow",
         {"3", "18446744073709551616"},
         captured,
         "Overflow in integral conversion\n",
         "",
         0},
        {"full_device_short_line", {"10"}, full, "", flushFailure(ENOSPC), 1},
        {"full_device_message", {"12abc"}, full, "", flushFailure(ENOSPC), 1},
        {"full_device_residue", {"3", "10"}, full, "", flushFailure(ENOSPC), 1},
        {"full_device_long_line", {"100000"}, full, "", escapedWriteFailure(ENOSPC), 1},
        {"closed_pipe_short_line", {"10"}, closed, "", flushFailure(EPIPE), 1},
        {"closed_pipe_long_line", {"100000"}, closed, "", escapedWriteFailure(EPIPE), 1},
    };
}

bool errorMatches(const std::string& expected, const std::string& actual) {
    const std::size_t hole = expected.find(sourceLine);
    if (hole == std::string::npos) {
        return expected == actual;
    }
    const std::string before = expected.substr(0, hole);
    const std::string after = expected.substr(hole + std::strlen(sourceLine));
    if (actual.size() <= before.size() + after.size() ||
        actual.compare(0, before.size(), before) != 0 ||
        actual.compare(actual.size() - after.size(), after.size(), after) != 0) {
        return false;
    }
    const std::string digits =
        actual.substr(before.size(), actual.size() - before.size() - after.size());
    return digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0';
}

std::string mismatch(const EndToEndCase& expected, const ChildResult& actual) {
    std::string differences;
    if (actual.signal != 0) {
        differences += "  ended by signal " + std::to_string(actual.signal) + "\n";
    } else if (actual.exitStatus != expected.status) {
        differences += "  status " + std::to_string(actual.exitStatus) + ", expected " +
                       std::to_string(expected.status) + "\n";
    }
    if (expected.target == OutputTarget::capture && actual.output != expected.output) {
        differences += "  stdout \"" + shown(actual.output) + "\"\n  expected \"" +
                       shown(expected.output) + "\"\n";
    }
    if (!errorMatches(expected.error, actual.error)) {
        differences += "  stderr \"" + shown(actual.error) + "\"\n  expected \"" +
                       shown(expected.error) + "\"\n";
    }
    return differences;
}

} // namespace phi::hardening

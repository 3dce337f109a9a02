// Argument text to unsigned 64-bit: values, every failure class and its exact message.
#include "convert/unsigned64.hpp"
#include "table_texts.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace phi {
namespace {

using testing_support::replaced;
using testing_support::tableLine;

// The messages as the end-to-end table has them, for other characters and positions.
std::string unexpected(const std::string& what) {
    // The caller passes the quotes as part of what, so that "end of input" can stand in the
    // message without them.
    return replaced(tableLine("letters"), "'a'", what);
}

// One row of the table. A set value means the text must convert and the last two fields are
// ignored; otherwise kind and message must both match exactly.
struct ConversionCase {
    const char* name;
    std::string text;
    std::optional<std::uint64_t> value;
    std::string kind; // empty when a value is expected
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name, not a dump of its
// fields, several of which hold control characters or malformed UTF-8.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

ConversionCase accepts(const char* name, std::string text, std::uint64_t value) {
    return {name, std::move(text), value, "", ""};
}

ConversionCase refuses(const char* name, std::string text, std::string kind, std::string message) {
    return {name, std::move(text), std::nullopt, std::move(kind), std::move(message)};
}

class ConversionTable : public testing::TestWithParam<ConversionCase> {};

// An accepting case needs no handler, because GoogleTest reports an escaping exception as a
// failure of the test.
TEST_P(ConversionTable, GivesTheValueOrTheExactFailure) {
    const ConversionCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(toUnsigned64(c.text), *c.value);
        return;
    }
    try {
        const std::uint64_t value = toUnsigned64(c.text);
        // Reached only when nothing was thrown. Without it a wrongly accepted text would pass,
        // since the checks stand in the handler.
        ADD_FAILURE() << "accepted as " << value;
    } catch (const Exception& failure) {
        // The handler catches by the base class, so the name is what tells an overflow from other
        // conversion failures, or a UTF failure from both.
        EXPECT_EQ(failure.kindName(), c.kind);
        EXPECT_EQ(failure.message(), c.message);
    }
}

// The overflow message is used as it stands, since it is the same for every text that is too
// large.
const std::string overflow = tableLine("overflow");
// The table's line is for an error at offset 2. Cutting off "2)" leaves a stem to which each case
// adds its own offset and bracket, such as "0)" or "1)".
const std::string malformedAt = replaced(tableLine("continuation_after_digits"), "2)", "");
// Kept apart from the malformed stem because the same lead byte can give either message: 0xFF
// alone counts as truncated, but 0xFF followed by "a" as malformed.
const std::string truncatedAt = replaced(tableLine("truncated_after_digits"), "2)", "");

// The overflow cases sit around 18446744073709551615. The prefix 1844674407370955161 may take a
// last digit up to 5, whereas 1844674407370955162 is valid alone but overflows with any further
// digit, even 0: times ten it would wrap to 4. UTF offsets count bytes from the start, so "12\x80"
// fails at 2. Literals such as "\xFF" "a" are split because a hex escape would swallow the
// following letter, and the text with a NUL needs an explicit length of 3, or it would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Conversion, ConversionTable,
    testing::Values(
        accepts("zero", "0", 0), accepts("leading_zeros", "007", 7),
        accepts("many_leading_zeros_before_the_largest",
                std::string(25, '0') + "18446744073709551615", UINT64_MAX),
        accepts("largest", "18446744073709551615", UINT64_MAX),
        accepts("nineteen_digits_above_the_last_safe_value", "1844674407370955162",
                1844674407370955162U),
        accepts("last_safe_value_then_its_last_digit", "18446744073709551610",
                18446744073709551610U),
        accepts("just_below_two_to_the_63", "9223372036854775807", 9223372036854775807U),
        accepts("two_to_the_63", "9223372036854775808", 9223372036854775808U),
        refuses("one_past_the_largest", "18446744073709551616", "ConvOverflowException", overflow),
        refuses("twenty_nines", "99999999999999999999", "ConvOverflowException", overflow),
        refuses("overflow_even_when_the_last_digit_is_zero", "18446744073709551620",
                "ConvOverflowException", overflow),
        refuses("overflow_comes_before_a_later_letter", "99999999999999999999x",
                "ConvOverflowException", overflow),
        refuses("empty", "", "ConvException", unexpected("end of input")),
        refuses("plus_sign", "+5", "ConvException", unexpected("'+'")),
        refuses("minus_zero", "-0", "ConvException", unexpected("'-'")),
        refuses("leading_space", " 5", "ConvException", unexpected("' '")),
        refuses("trailing_space", "5 ", "ConvException", unexpected("' '")),
        refuses("underscore", "1_000", "ConvException", unexpected("'_'")),
        refuses("hexadecimal", "0x1F", "ConvException", unexpected("'x'")),
        refuses("exponent", "1e3", "ConvException", unexpected("'e'")),
        refuses("letters_after_digits", "12abc", "ConvException", unexpected("'a'")),
        refuses("letter_before_many_digits", "1x99999999999999999999", "ConvException",
                unexpected("'x'")),
        refuses("apostrophe_is_not_escaped", "'", "ConvException", unexpected("'''")),
        refuses("tab_is_not_escaped", "\t", "ConvException", unexpected("'\t'")),
        refuses("newline_is_not_escaped", "7\n", "ConvException", unexpected("'\n'")),
        refuses("nul_byte_is_a_character",
                std::string("4\0"
                            "2",
                            3),
                "ConvException", unexpected(std::string("'\0'", 3))),
        refuses("fullwidth_five_shown_whole", "\xEF\xBC\x95", "ConvException",
                unexpected("'\xEF\xBC\x95'")),
        refuses("arabic_indic_digit_after_digits", "1\xD9\xA3", "ConvException",
                unexpected("'\xD9\xA3'")),
        refuses("four_byte_character_shown_whole",
                "\xF0\x9F\x98\x80"
                "1",
                "ConvException", unexpected("'\xF0\x9F\x98\x80'")),
        refuses("largest_code_point_shown_whole", "\xF4\x8F\xBF\xBF", "ConvException",
                unexpected("'\xF4\x8F\xBF\xBF'")),
        refuses("lone_ff", "\xFF", "UTFException", truncatedAt + "0)"),
        refuses("ff_then_letter",
                "\xFF"
                "a",
                "UTFException", malformedAt + "0)"),
        refuses("ff_then_three_continuations", "\xFF\x80\x80\x80", "UTFException",
                malformedAt + "0)"),
        refuses("f8_cut_short_after_continuations", "\xF8\x80\x80", "UTFException",
                truncatedAt + "0)"),
        refuses("overlong_two_bytes", "\xC0\x80", "UTFException", malformedAt + "0)"),
        refuses("overlong_three_bytes", "\xE0\x9F\xBF", "UTFException", malformedAt + "0)"),
        refuses("overlong_four_bytes", "\xF0\x8F\xBF\xBF", "UTFException", malformedAt + "0)"),
        refuses("surrogate", "\xED\xA0\x80", "UTFException", malformedAt + "0)"),
        refuses("above_the_last_code_point", "\xF4\x90\x80\x80", "UTFException",
                malformedAt + "0)"),
        refuses("continuation_byte_after_digits", "12\x80", "UTFException", malformedAt + "2)"),
        refuses("truncated_after_digits", "12\xE2\x82", "UTFException", truncatedAt + "2)"),
        refuses("lead_then_non_continuation", "9\xE2(\xA1", "UTFException", malformedAt + "1)"),
        refuses("malformed_beyond_the_first_stop_is_never_read", "1a\xFF", "ConvException",
                unexpected("'a'"))),
    [](const testing::TestParamInfo<ConversionCase>& testCase) { return testCase.param.name; });

TEST(ParseUnsigned64, LeavesTheCursorOnTheFirstCharacterAfterTheDigits) {
    TextCursor cursor(std::string_view("0042,7"));
    EXPECT_EQ(parseUnsigned64(cursor), 42U);
    // The position counts characters consumed, not digits that matter: both leading zeros are
    // included, so "0042" moves the cursor by 4.
    EXPECT_EQ(cursor.position(), 4U);
    EXPECT_EQ(cursor.remaining(), ",7");
}

// The three bytes are a fullwidth five, a digit in Unicode but not one accepted here. The cursor
// has to stay on the lead byte, or a message built from the remaining text could not show the
// character whole.
TEST(ParseUnsigned64, StopsBeforeANonAsciiCharacterWithoutTakingAnyOfItsBytes) {
    TextCursor cursor(std::string_view("7\xEF\xBC\x95"));
    EXPECT_EQ(parseUnsigned64(cursor), 7U);
    EXPECT_EQ(cursor.remaining(), "\xEF\xBC\x95");
}

// With no digit at all the call throws, and the position must still be 0, so whoever catches the
// failure can go on from the same place.
TEST(ParseUnsigned64, RefusesAtTheCursorWithoutMovingIt) {
    TextCursor cursor(std::string_view("x1"));
    EXPECT_THROW(parseUnsigned64(cursor), ConvException);
    EXPECT_EQ(cursor.position(), 0U);
}

TEST(UnexpectedInputError, BuildsTheFailureWithoutRaisingIt) {
    // Only the first character of the text enters the message, all three bytes of it, and "rest"
    // is left out. Empty text has no first character and gives the unquoted wording instead.
    const ConvException failure = unexpectedInputError("\xEF\xBC\x95rest");
    EXPECT_EQ(failure.kindName(), "ConvException");
    EXPECT_EQ(failure.message(), unexpected("'\xEF\xBC\x95'"));
    EXPECT_EQ(unexpectedInputError("").message(), unexpected("end of input"));
}

// EXPECT_THROW also accepts derived types, so these lines fix which base classes catch each
// failure: an overflow is caught as ConvException, a UTF failure as Exception, and a plain
// conversion failure as Throwable.
TEST(ConversionFailures, KnowTheirPlaceInTheFailureTree) {
    EXPECT_THROW(toUnsigned64("99999999999999999999"), ConvException);
    EXPECT_THROW(toUnsigned64("\xFF"), Exception);
    try {
        toUnsigned64("a");
        ADD_FAILURE() << "accepted";
    } catch (const Throwable& failure) {
        // The origin is recorded relative to the source root.
        EXPECT_EQ(failure.originFile(), "convert/unsigned64.cpp");
        // Only a non-zero line is asked for, so edits that shift the throwing line in the source
        // do not break the test.
        EXPECT_GT(failure.originLine(), 0U);
    }
}

} // namespace
} // namespace phi

// Fuzz target: every text's conversion outcome, value or failure class and message, must be the
// one the independent model predicts.
#include "convert/unsigned64.hpp"
#include "fuzz/reference_conversion.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using phi::fuzzing::ExpectedConversion;
using Outcome = ExpectedConversion::Outcome;

// Runs each input through both toUnsigned64 and the reference model and stops the process at the
// first difference. actualConversion folds a returned value or a caught failure into the same
// ExpectedConversion shape the model yields, so the two compare field by field.
ExpectedConversion actualConversion(std::string_view text) {
    // ConvOverflowException derives from ConvException, so its handler must come first or
    // overflows would be reported as plain conversion failures. A failure of a type not listed
    // here escapes to the fuzzer.
    try {
        return {Outcome::value, phi::toUnsigned64(text), {}};
    } catch (const phi::ConvOverflowException& failure) {
        return {Outcome::overflow, 0, failure.message()};
    } catch (const phi::ConvException& failure) {
        return {Outcome::conv, 0, failure.message()};
    } catch (const phi::UTFException& failure) {
        return {Outcome::utf, 0, failure.message()};
    }
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::value:
        return "value";
    case Outcome::conv:
        return "ConvException";
    case Outcome::overflow:
        return "ConvOverflowException";
    case Outcome::utf:
        return "UTFException";
    }
    return "?";
}

[[noreturn]] void reportMismatch(const ExpectedConversion& expected,
                                 const ExpectedConversion& actual) {
    // The casts match %llu on platforms where std::uint64_t is unsigned long.
    std::fprintf(stderr, "conversion differs from the model\n  expected %s %llu \"%s\"\n",
                 outcomeName(expected.outcome), static_cast<unsigned long long>(expected.value),
                 expected.message.c_str());
    std::fprintf(stderr, "  actual   %s %llu \"%s\"\n", outcomeName(actual.outcome),
                 static_cast<unsigned long long>(actual.value), actual.message.c_str());
    // Aborting is what makes the fuzzer treat the input as a crash and keep it for replay.
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's own buffer holds exactly the input, so reading past it is caught.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ExpectedConversion expected = phi::fuzzing::expectedConversion(text);
    const ExpectedConversion actual = actualConversion(text);
    // Failures carry the value 0 on the actual side, so the model's failures must carry 0 too.
    // Messages must match to the byte, including the index in UTF-8 failures.
    if (expected.outcome != actual.outcome || expected.value != actual.value ||
        expected.message != actual.message) {
        reportMismatch(expected, actual);
    }
    return 0;
}

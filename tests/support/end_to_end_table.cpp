// Reading the table of end-to-end cases, and comparing a run with one of its cases.
#include "end_to_end_table.hpp"

#include "phi_line_model.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace phi::testing_support {

namespace {

// Puts the table's path and the line number before the message, so that a bad row can be found
// from the test's output alone.
class Malformed : public std::runtime_error {
public:
    Malformed(std::size_t lineNumber, const std::string& what)
        : std::runtime_error(std::string(PHI_END_TO_END_TABLE) + ":" + std::to_string(lineNumber) +
                             ": " + what) {}
};

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    // Empty fields are kept: two tabs in a row give an empty field between them, and a line
    // without tabs gives one field. The views point into the line, which must outlive them.
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        result.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    result.push_back(line);
    return result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// One quoted text from the start of `field`, which is advanced past it.
std::string quotedText(std::string_view& field, std::size_t lineNumber) {
    if (field.empty() || field.front() != '"') {
        throw Malformed(lineNumber, "a quoted text was expected at '" + std::string(field) + "'");
    }
    std::string text;
    std::size_t i = 1;
    // Stops at the first quote that is not part of an escape. There is no escape for the quote
    // itself, so a text that contains one has to write it as \x22.
    for (; i < field.size() && field[i] != '"'; ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        // A backslash at the very end of the field yields a null character, which matches no case
        // and is rejected as an unknown escape.
        const char escape = i + 1 < field.size() ? field[++i] : '\0';
        switch (escape) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case '\\':
            text += '\\';
            break;
        case 'x': {
            const int high = i + 1 < field.size() ? hexDigit(field[i + 1]) : -1;
            const int low = i + 2 < field.size() ? hexDigit(field[i + 2]) : -1;
            if (high < 0 || low < 0) {
                throw Malformed(lineNumber, "\\x needs two hexadecimal digits");
            }
            // For \x0A this is 0 * 16 + 10, a line end. The index is then moved to the second
            // digit, and the loop's own step goes past it.
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            throw Malformed(lineNumber, std::string("unknown escape \\") + escape);
        }
    }
    // The loop ran to the end without meeting a closing quote. Otherwise i is the quote's
    // position, and i + 1 characters are dropped: for "ab" that is 4, both quotes included.
    if (i == field.size()) {
        throw Malformed(lineNumber, "a quoted text is not closed");
    }
    field.remove_prefix(i + 1);
    return text;
}

std::string wholeQuotedText(std::string_view field, std::size_t lineNumber) {
    // The field is a copy here, so advancing it does not affect the caller. Whatever is left in it
    // stood behind the closing quote.
    std::string text = quotedText(field, lineNumber);
    if (!field.empty()) {
        throw Malformed(lineNumber, "text after a quoted text");
    }
    return text;
}

std::vector<std::string> argumentList(std::string_view field, std::size_t lineNumber) {
    std::vector<std::string> arguments;
    // An empty field means no arguments at all, while a pair of quotes with nothing between them
    // is one empty argument. A blank at the end fails, because quotedText then finds no quote to
    // start with.
    while (!field.empty()) {
        if (!arguments.empty()) {
            if (field.front() != ' ') {
                throw Malformed(lineNumber, "arguments are separated by one blank");
            }
            field.remove_prefix(1);
        }
        arguments.push_back(quotedText(field, lineNumber));
    }
    return arguments;
}

ChildSetup setupOf(std::string_view field, std::size_t lineNumber) {
    ChildSetup setup;
    const std::size_t comma = field.find(',');
    // Without a comma the position is npos, and substr takes the whole field as the output's name.
    const std::string_view output = field.substr(0, comma);
    if (output == "captured") {
        setup.standardOutput = ChildSetup::Output::captured;
    } else if (output == "full_device") {
        setup.standardOutput = ChildSetup::Output::fullDevice;
    } else if (output == "reader_gone") {
        setup.standardOutput = ChildSetup::Output::readerGone;
    } else if (output == "closed") {
        setup.standardOutput = ChildSetup::Output::closed;
    } else {
        throw Malformed(lineNumber, "unknown output '" + std::string(output) + "'");
    }
    std::string_view rest = comma == std::string_view::npos ? "" : field.substr(comma + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(',');
        const std::string_view item = rest.substr(0, next);
        rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
        constexpr std::string_view limitPrefix = "address_space_";
        constexpr std::string_view limitSuffix = "MiB";
        if (item == "stderr_closed") {
            setup.standardErrorClosed = true;
        } else if (item.starts_with(limitPrefix) && item.ends_with(limitSuffix)) {
            // What lies between prefix and suffix is the number: address_space_64MiB has 19
            // characters, less 14 and 3 leaves "64". Shifted left by 20 that is 67108864 bytes. If
            // no number stands there, stoul throws.
            const std::string mebibytes(item.substr(
                limitPrefix.size(), item.size() - limitPrefix.size() - limitSuffix.size()));
            setup.addressSpaceLimit = std::stoul(mebibytes) << 20;
        } else {
            throw Malformed(lineNumber, "unknown setup '" + std::string(item) + "'");
        }
    }
    return setup;
}

EndToEndCase caseOf(std::string_view line, std::size_t lineNumber) {
    const std::vector<std::string_view> field = fields(line);
    if (field.size() != 7) {
        throw Malformed(lineNumber, std::to_string(field.size()) + " fields instead of 7");
    }
    EndToEndCase row;
    row.name = field[0];
    if (field[1] == "any") {
        row.platforms = EndToEndCase::Platforms::any;
    } else if (field[1] == "posix") {
        row.platforms = EndToEndCase::Platforms::posix;
    } else if (field[1] == "windows") {
        row.platforms = EndToEndCase::Platforms::windows;
    } else {
        throw Malformed(lineNumber, "platforms are any, posix or windows");
    }
    row.arguments = argumentList(field[2], lineNumber);
    row.setup = setupOf(field[3], lineNumber);
    row.status = std::stoi(std::string(field[4]));
    if (field[5] == "phi_line") {
        if (row.arguments.size() != 1) {
            throw Malformed(lineNumber, "phi_line needs exactly one argument");
        }
        static_cast<void>(std::stoull(row.arguments[0])); // a bad number fails as it is read
        // Only the flag is stored. The line itself is worked out from the argument when
        // expectedOutput is asked for it, and row.output stays empty.
        row.outputIsModelLine = true;
    } else {
        row.output = wholeQuotedText(field[5], lineNumber);
    }
    row.error = wholeQuotedText(field[6], lineNumber);
    return row;
}

} // namespace

std::string expectedOutput(const EndToEndCase& c) {
    return c.outputIsModelLine ? phiLine(std::stoull(c.arguments[0])) : c.output;
}

namespace {

std::vector<EndToEndCase> readTable() {
    // Binary mode hands over the bytes as they stand in the file, without line-end translation on
    // any platform.
    std::ifstream file(PHI_END_TO_END_TABLE, std::ios::binary);
    if (!file) {
        throw std::runtime_error(std::string("cannot read ") + PHI_END_TO_END_TABLE);
    }
    std::vector<EndToEndCase> rows;
    std::string line;
    for (std::size_t lineNumber = 1; std::getline(file, line); ++lineNumber) {
        // Empty lines and lines starting with # are skipped but still counted, so the number in an
        // error message is the line's place in the file.
        if (!line.empty() && line.front() != '#') {
            rows.push_back(caseOf(line, lineNumber));
        }
    }
    return rows;
}

} // namespace

const std::vector<EndToEndCase>& endToEndCases() {
    // Read on the first call and kept until the program ends, so references to its rows stay
    // valid. If reading throws, nothing is stored and the next call tries again.
    static const std::vector<EndToEndCase> rows = readTable();
    return rows;
}

std::vector<EndToEndCase> posixCases() {
    std::vector<EndToEndCase> rows;
    for (const EndToEndCase& row : endToEndCases()) {
        if (row.platforms != EndToEndCase::Platforms::windows) {
            rows.push_back(row);
        }
    }
    return rows;
}

const EndToEndCase& endToEndCase(std::string_view name) {
    for (const EndToEndCase& row : endToEndCases()) {
        if (row.name == name) {
            return row;
        }
    }
    throw std::runtime_error("the table has no case " + std::string(name));
}

// Gives the errno value that writing to such an output leads to, or 0 where the output itself does
// not refuse writes for good.
int outputErrorNumber(ChildSetup::Output output) {
    switch (output) {
    case ChildSetup::Output::fullDevice:
        return ENOSPC;
    case ChildSetup::Output::closed:
        return EBADF;
    case ChildSetup::Output::readerGone:
        return EPIPE;
    case ChildSetup::Output::captured:
    case ChildSetup::Output::discarded:
    case ChildSetup::Output::slowNonBlockingPipe:
    case ChildSetup::Output::slowNonBlockingTerminal:
    case ChildSetup::Output::streamed:
        break;
    }
    return 0;
}

std::string withErrorText(std::string expected, int errorNumber) {
    // Copied into a string at once, as a later strerror call may overwrite the text it returned.
    const std::string text = std::strerror(errorNumber);
    for (std::size_t at; (at = expected.find(errorHole)) != std::string::npos;) {
        expected.replace(at, errorHole.size(), text);
    }
    return expected;
}

// Walks both texts from hole to hole. The part before a hole must be equal, and the hole then
// stands for a decimal number from 1 up without leading zeros. If the expected text is "(", a hole
// and ")", then "(17)" matches, but "(0)", "(017)" and "()" do not.
bool errorMatches(std::string_view expected, std::string_view actual) {
    for (std::size_t hole; (hole = expected.find(lineHole)) != std::string_view::npos;) {
        // An actual text that is too short gives a shorter piece here and so differs, which means
        // the removal below never goes past its end.
        if (actual.substr(0, hole) != expected.substr(0, hole)) {
            return false;
        }
        actual.remove_prefix(hole);
        expected.remove_prefix(hole + lineHole.size());
        std::size_t digits = 0;
        while (digits < actual.size() && actual[digits] >= '0' && actual[digits] <= '9') {
            ++digits;
        }
        // The count is tested first, so actual[0] is not read when nothing is left.
        if (digits == 0 || actual[0] == '0') {
            return false;
        }
        actual.remove_prefix(digits);
    }
    return actual == expected;
}

// An empty result means that the run matched. Otherwise every difference found is listed, not just
// the first.
std::string mismatch(const EndToEndCase& expected, const ChildOutcome& actual) {
    std::string differences;
    // After a signal the status holds the signal's number, so it is not compared with the expected
    // exit status.
    if (!actual.exited) {
        differences += "  ended by signal " + std::to_string(actual.status) + "\n";
    } else if (actual.status != expected.status) {
        differences += "  status " + std::to_string(actual.status) + ", expected " +
                       std::to_string(expected.status) + "\n";
    }
    // Output is compared only when it was captured; the other outputs a table row can name leave
    // nothing to read back.
    if (expected.setup.standardOutput == ChildSetup::Output::captured &&
        actual.standardOutput != expectedOutput(expected)) {
        differences += "  stdout \"" + shown(actual.standardOutput) + "\"\n  expected \"" +
                       shown(expectedOutput(expected)) + "\"\n";
    }
    // The table holds a placeholder for the system's error text. It is filled in on the machine
    // that runs the test, since the wording differs between platforms.
    const std::string error =
        withErrorText(expected.error, outputErrorNumber(expected.setup.standardOutput));
    // With standard error closed, nothing the program writes there can reach the test, so the
    // row's expected text is not compared.
    if (!expected.setup.standardErrorClosed && !errorMatches(error, actual.standardError)) {
        differences += "  stderr \"" + shown(actual.standardError) + "\"\n  expected \"" +
                       shown(error) + "\"\n";
    }
    return differences;
}

} // namespace phi::testing_support

// The sweeps' view of the end-to-end table.
#include "hardening/end_to_end_cases.hpp"

namespace phi::hardening {

// Returns copies, so callers may cut or change the rows without touching the table.
std::vector<EndToEndCase> sweepableCases() {
    std::vector<EndToEndCase> rows;
    for (const EndToEndCase& row : testing_support::posixCases()) {
        if (!row.setup.addressSpaceLimit && !row.setup.standardErrorClosed) {
            rows.push_back(row);
            rows.back().output = testing_support::expectedOutput(row); // the sweeps cut it
            rows.back().outputIsModelLine = false;
        }
    }
    return rows;
}

EndToEndCase capturedCase(const std::string& name, const std::string& tableName) {
    EndToEndCase row = endToEndCase(tableName);
    // Computed from the row as the table has it, before the flag below is cleared and the setup
    // changed.
    row.output = testing_support::expectedOutput(row);
    row.outputIsModelLine = false;
    row.name = name;
    row.setup.standardOutput = Output::captured;
    return row;
}

// Takes the message from a full-device row and lets withErrorText adapt it to the given error, so
// the wording stays in the table alone.
std::string escapedWriteFailure(int errorNumber) {
    return testing_support::withErrorText(endToEndCase("full_device_long_result").error,
                                          errorNumber);
}

std::string flushFailure(int errorNumber) {
    return testing_support::withErrorText(endToEndCase("full_device_short_result").error,
                                          errorNumber);
}

// Entry 0 serves both as the program to start and as its own first argument; an empty list makes
// at() throw std::out_of_range.
ChildOutcome runChild(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, Output output) {
    ChildSetup setup;
    setup.standardOutput = output;
    setup.environment = environment;
    return testing_support::runChild(arguments.at(0), arguments, setup);
}

} // namespace phi::hardening

// The table of end-to-end cases as the sweeps and the Valgrind pass take it.
#pragma once

#include "child_process.hpp"
#include "end_to_end_table.hpp"
#include "phi_line_model.hpp"

#include <string>
#include <vector>

namespace phi::hardening {

using testing_support::ChildOutcome;
using testing_support::ChildSetup;
using testing_support::EndToEndCase;
using testing_support::endToEndCase;
using testing_support::errorMatches;
using testing_support::mismatch;
using testing_support::phiLine;
using testing_support::shown;

using Output = ChildSetup::Output;

/// Every case of the table a run under injection or memcheck can reproduce: all but those that
/// limit the address space or close standard error.
std::vector<EndToEndCase> sweepableCases();

/// A case of the table with the output captured, under another name.
EndToEndCase capturedCase(const std::string& name, const std::string& tableName);

/// The diagnostic of a write failure that escaped main, then the final flush's line, as the
/// table has them for a long result on a full device, but with this error.
std::string escapedWriteFailure(int errorNumber);
/// The final flush's line alone, as the table has it for a short result on a full device.
std::string flushFailure(int errorNumber);

/// Runs the program with exactly these arguments (entry 0 included) and exactly this
/// environment, and waits for it to end.
ChildOutcome runChild(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, Output output);

} // namespace phi::hardening

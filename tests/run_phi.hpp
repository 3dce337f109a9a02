// Runs the phi this test was built against (PHI_BINARY) as users' shells run it.
#pragma once

#include "child_process.hpp"

#include <string>
#include <vector>

namespace phi::testing_support {

/// Runs the built phi with the user's arguments; entry 0 is "phi".
inline ChildOutcome runPhi(const std::vector<std::string>& userArguments,
                           const ChildSetup& setup = {}) {
    std::vector<std::string> arguments{"phi"};
    arguments.insert(arguments.end(), userArguments.begin(), userArguments.end());
    return runChild(PHI_BINARY, arguments, setup);
}

} // namespace phi::testing_support

// Runs the phi this test was built against (PHI_BINARY) as users' shells run it; in a cross
// build, through the emulator that runs the tests themselves (PHI_EMULATOR).
#pragma once

#include "child_process.hpp"

#include <string>
#include <vector>

namespace phi::testing_support {

#if defined(PHI_EMULATOR) && !defined(PHI_EMULATOR_BOUNDS_ADDRESS_SPACE)
/// qemu-user's -R, which stands in for an address-space limit below, bounds the emulated
/// program's addresses from 0: a limit only where the target's programs load near 0 (aarch64,
/// 32-bit MIPS, RISC-V). Elsewhere they load above the limits of the tests (s390x, POWER, 64-bit
/// MIPS), or qemu fails an assertion with it (32-bit ARM).
inline constexpr bool addressSpaceLimitsWork = false;
#else
inline constexpr bool addressSpaceLimitsWork = true;
#endif

#if defined(PHI_EMULATOR)

/// The command that runs the built phi with the user's arguments, the emulator first; qemu-user's
/// -0 gives the emulated program "phi" as its entry 0.
inline std::vector<std::string> phiCommand(const std::vector<std::string>& userArguments) {
    std::vector<std::string> command{PHI_EMULATOR};
    command.insert(command.end(), {"-0", "phi", PHI_BINARY});
    command.insert(command.end(), userArguments.begin(), userArguments.end());
    return command;
}

/// Runs the built phi with the user's arguments; entry 0 is "phi".
inline ChildOutcome runPhi(const std::vector<std::string>& userArguments,
                           const ChildSetup& setup = {}) {
    std::vector<std::string> command = phiCommand(userArguments);
    // qemu-user keeps an address-space limit to itself and lets the program map all it asks for;
    // its -R bounds the emulated program's own address space instead.
    ChildSetup emulated = setup;
    if (setup.addressSpaceLimit) {
        const std::string bytes = std::to_string(*setup.addressSpaceLimit);
        command.insert(command.begin() + 1, {"-R", bytes});
        emulated.addressSpaceLimit.reset();
    }
    return runChild(command.front(), command, emulated);
}

#else

/// The command that runs the built phi with the user's arguments, the binary first.
inline std::vector<std::string> phiCommand(const std::vector<std::string>& userArguments) {
    std::vector<std::string> command{PHI_BINARY};
    command.insert(command.end(), userArguments.begin(), userArguments.end());
    return command;
}

/// Runs the built phi with the user's arguments; entry 0 is "phi".
inline ChildOutcome runPhi(const std::vector<std::string>& userArguments,
                           const ChildSetup& setup = {}) {
    std::vector<std::string> arguments{"phi"};
    arguments.insert(arguments.end(), userArguments.begin(), userArguments.end());
    return runChild(PHI_BINARY, arguments, setup);
}

#endif

} // namespace phi::testing_support

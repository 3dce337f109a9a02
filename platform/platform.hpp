// What the program needs from the operating system, behind one small interface per platform.
#pragma once

#include "platform/byte_sink.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace phi::platform {

/// Readies the process before main() runs; on POSIX a closed pipe and a file-size limit must
/// come back as EPIPE and EFBIG from write, not as signals. Arms the memory budget of the
/// limits the process runs under.
void prepareProcess();

/// The program name and the arguments, in order, each as UTF-8 bytes.
std::vector<std::string> argumentVector(int argc, char** argv);

/// The device behind standard output.
ByteSink& standardOutputDevice();

/// Writes to the unbuffered standard error; a failure to write is ignored.
void writeStandardError(std::string_view bytes) noexcept;

/// False only where the platform can tell that the process has no console window.
bool hasConsoleWindow() noexcept;

/// Shows a modal error dialog; does nothing where no dialog facility can be loaded.
void showErrorDialog(std::string_view text, std::string_view caption) noexcept;

/// Receives the description of a processor fault that nothing in the program handled, such as
/// "Access violation at 0x...", and ends the run; it must not return.
using FaultReporter = void (*)(std::string_view fault) noexcept;

/// Hands processor faults to the reporter where the platform can catch them (Windows); elsewhere
/// it does nothing and faults keep the platform's own behaviour.
void reportProcessorFaults(FaultReporter reporter) noexcept;

/// The platform's own text for an error number.
std::string_view errorText(int errorNumber) noexcept;

} // namespace phi::platform

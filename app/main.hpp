// The program's own logic: the command chosen by the number of arguments.
#pragma once

#include <span>
#include <string>

namespace phi {

/// Runs the command the argument vector asks for (entry 0 is the program name) and writes its
/// one line. A recoverable failure becomes that line instead; the result is 0 on every path
/// that returns. An Error, or a failure while a caught failure's message is written, escapes.
int main(std::span<const std::string> arguments);

} // namespace phi

// Construction of the root failure class.
#include "failure/throwable.hpp"

namespace phi {

Throwable::Throwable(std::string message, std::source_location origin)
    : message_(std::move(message)), originFile_(origin.file_name()),
      originLine_(static_cast<unsigned>(origin.line())) {}

Throwable::Throwable(std::string message, NoOrigin)
    : message_(std::move(message)), originFile_(), originLine_(0) {}

} // namespace phi

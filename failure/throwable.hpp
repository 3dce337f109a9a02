// The root of the failure tree: Throwable, with Exception (recoverable) and Error (unrecoverable).
#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

namespace phi {

/// The call-stack trace a failure may carry. Frame texts are produced on demand, and producing
/// one may itself fail.
class Trace {
public:
    virtual ~Trace() = default;
    virtual std::size_t frameCount() const = 0;
    virtual std::string frameText(std::size_t index) const = 0;
};

/// Every failure the program raises: a message for the user, the source position that raised
/// it, and an optional trace. The kind name is the unqualified name of the concrete class.
class Throwable {
public:
    explicit Throwable(std::string message,
                       std::source_location origin = std::source_location::current());
    /// A failure with no origin at all: file empty, line 0.
    struct NoOrigin {};
    Throwable(std::string message, NoOrigin);
    virtual ~Throwable() = default;

    virtual std::string_view kindName() const { return "Throwable"; }
    const std::string& message() const noexcept { return message_; }
    std::string_view originFile() const noexcept { return originFile_; }
    unsigned originLine() const noexcept { return originLine_; }
    const Trace* trace() const noexcept { return trace_.get(); }

    void attachTrace(std::shared_ptr<const Trace> trace) noexcept { trace_ = std::move(trace); }

private:
    std::string message_;
    // Points into the program's static strings: compilers make source_location's file name a
    // literal, so it outlives every failure.
    std::string_view originFile_;
    unsigned originLine_;
    std::shared_ptr<const Trace> trace_;
};

/// A failure main() answers with its message on standard output.
class Exception : public Throwable {
public:
    explicit Exception(std::string message,
                       std::source_location origin = std::source_location::current())
        : Throwable(std::move(message), origin) {}
    std::string_view kindName() const override { return "Exception"; }
};

/// A failure that ends the run: it passes main() and the process frame reports it.
class Error : public Throwable {
public:
    explicit Error(std::string message,
                   std::source_location origin = std::source_location::current())
        : Throwable(std::move(message), origin) {}
    Error(std::string message, NoOrigin) : Throwable(std::move(message), NoOrigin{}) {}
    std::string_view kindName() const override { return "Error"; }
};

} // namespace phi

// The diagnostic, delivered piece by piece to standard error or gathered for a dialog.
#include "app/print_failure.hpp"

#include "console/decimal_text.hpp"
#include "platform/platform.hpp"

#include <string>

namespace phi {

namespace {

// One producer cuts a failure into text pieces, and the channel decides how they travel: one at a
// time to standard error when there is a console window, otherwise joined into a single string for
// a dialog. The console path never gathers the whole text, so it doesn't need memory for it.
class PlatformDiagnostics final : public DiagnosticChannel {
public:
    bool hasConsoleWindow() noexcept override { return platform::hasConsoleWindow(); }
    void writeError(std::string_view piece) noexcept override {
        platform::writeStandardError(piece);
    }
    void showDialog(std::string_view text, std::string_view caption) noexcept override {
        platform::showErrorDialog(text, caption);
    }
};

template <typename Deliver> void producePieces(const Throwable& failure, Deliver&& deliver) {
    deliver(failure.kindName());
    deliver("@");
    deliver(failure.originFile());
    deliver("(");
    // The digits live in a temporary that ends with this statement, so deliver must use the view
    // at once.
    deliver(DecimalText(failure.originLine()).view());
    deliver(")");
    if (!failure.message().empty()) {
        deliver(": ");
        deliver(failure.message());
    }
    if (const Trace* trace = failure.trace()) {
        deliver("\n----------------");
        // On the console path no outer handler exists, so a throw from here would leave a noexcept
        // function and terminate. Catching it here also lets the closing newline follow.
        try {
            for (std::size_t i = 0; i < trace->frameCount(); ++i) {
                const std::string frame = trace->frameText(i);
                deliver("\n");
                deliver(frame);
            }
        } catch (...) {
            // A trace that cannot be produced is cut short without a word.
        }
    }
    deliver("\n");
}

} // namespace

DiagnosticChannel& platformDiagnostics() noexcept {
    static PlatformDiagnostics channel;
    return channel;
}

void printFailure(const Throwable& failure, DiagnosticChannel& channel) noexcept {
    if (channel.hasConsoleWindow()) {
        producePieces(failure, [&](std::string_view piece) { channel.writeError(piece); });
        return;
    }
    try {
        std::string text;
        producePieces(failure, [&](std::string_view piece) { text += piece; });
        if (!text.empty()) {
            channel.showDialog(text, failure.kindName());
        }
    } catch (...) {
        // Without memory for the text there is nothing to show.
    }
}

void printFailure(const Throwable& failure) noexcept {
    printFailure(failure, platformDiagnostics());
}

} // namespace phi

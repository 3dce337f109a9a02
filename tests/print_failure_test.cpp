// The diagnostic of an escaping failure: its pieces, its trace block, and the dialog taken when
// there is no console window.
#include "app/failure_guard.hpp"
#include "app/print_failure.hpp"
#include "failure/out_of_memory_error.hpp"
#include "table_texts.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace phi {
namespace {

// Feeds failures to printFailure and runGuarded and compares what reaches a recording channel with
// the expected diagnostic. The channel's answer about a console window selects the path: with one,
// the text arrives as pieces for standard error; without one, as a single dialog. ListedTrace
// supplies stack frames and can throw at a chosen one. Most expectations go through diagnosticOf,
// which joins the pieces, so only the test of the piece sequence depends on how the text is
// divided.
class RecordingChannel final : public DiagnosticChannel {
public:
    explicit RecordingChannel(bool console) : console_(console) {}
    bool hasConsoleWindow() noexcept override { return console_; }
    // Stores a copy of the characters, since a view need not stay valid after the call returns.
    void writeError(std::string_view piece) noexcept override { pieces.emplace_back(piece); }
    void showDialog(std::string_view text, std::string_view caption) noexcept override {
        dialogs.push_back({std::string(text), std::string(caption)});
    }

    std::string errorText() const {
        std::string all;
        for (const std::string& piece : pieces) {
            all += piece;
        }
        return all;
    }

    struct Dialog {
        std::string text, caption;
    };
    std::vector<std::string> pieces;
    std::vector<Dialog> dialogs;

private:
    bool console_;
};

// Frame texts that can be made to fail part way, as a symbolizer might.
class ListedTrace final : public Trace {
public:
    // An index at or past the number of frames means that no frame fails, as with 99 for two
    // frames or 5 for one.
    ListedTrace(std::vector<std::string> frames, std::size_t failAt)
        : frames_(std::move(frames)), failAt_(failAt) {}
    std::size_t frameCount() const override { return frames_.size(); }
    std::string frameText(std::size_t index) const override {
        if (index == failAt_) {
            throw std::runtime_error("no symbols");
        }
        return frames_[index];
    }

private:
    std::vector<std::string> frames_;
    std::size_t failAt_;
};

// Gives the standard error text of a failure and checks on the way that no dialog appears while
// there is a console window. The dialog test uses this result as its reference.
std::string diagnosticOf(const Throwable& failure) {
    RecordingChannel channel(true);
    printFailure(failure, channel);
    EXPECT_TRUE(channel.dialogs.empty());
    return channel.errorText();
}

TEST(PrintFailure, OutOfMemoryIsTheKindNameAndAnEmptyOrigin) {
    EXPECT_EQ(diagnosticOf(outOfMemoryError()), testing_support::outOfMemoryText());
}

TEST(PrintFailure, NamesTheOriginAndAddsTheMessageOnlyWhenThereIsOne) {
    const Error withMessage("it broke");
    // The line is read back from the object, so edits above do not break the expectation. The path
    // is spelled out, so moving or renaming the file does.
    const unsigned line = withMessage.originLine();
    EXPECT_EQ(diagnosticOf(withMessage),
              "Error@tests/print_failure_test.cpp(" + std::to_string(line) + "): it broke\n");
    // An empty message drops the ": " as well, so the closing parenthesis is followed directly by
    // the newline.
    const Exception withoutMessage("");
    EXPECT_EQ(diagnosticOf(withoutMessage), "Exception@tests/print_failure_test.cpp(" +
                                                std::to_string(withoutMessage.originLine()) +
                                                ")\n");
}

TEST(PrintFailure, WritesTheDiagnosticPieceByPiece) {
    RecordingChannel channel(true);
    printFailure(Error("m", Throwable::NoOrigin{}), channel);
    EXPECT_EQ(channel.pieces,
              (std::vector<std::string>{"Error", "@", "", "(", "0", ")", ": ", "m", "\n"}));
}

TEST(PrintFailure, WritesTheTraceBlockAndCutsItShortWhereAFrameCannotBeProduced) {
    Error complete("with trace", Throwable::NoOrigin{});
    complete.attachTrace(std::make_shared<ListedTrace>(
        std::vector<std::string>{"0x401000 in run at app/main.cpp(20)", "0x402000"}, 99));
    // The trace block starts after the newline that ends the message line: a line of hyphens, then
    // each frame on its own line.
    EXPECT_EQ(diagnosticOf(complete), "Error@(0): with trace\n----------------\n0x401000 in run "
                                      "at app/main.cpp(20)\n0x402000\n");

    // Frame 0 is written, and asking for frame 1 throws. The exception must not leave
    // printFailure, the output ends after the complete line "0x1", and "0x3" does not appear
    // although it could have been produced.
    Error cut("", Throwable::NoOrigin{});
    cut.attachTrace(
        std::make_shared<ListedTrace>(std::vector<std::string>{"0x1", "0x2", "0x3"}, 1));
    EXPECT_EQ(diagnosticOf(cut), "Error@(0)\n----------------\n0x1\n");
}

TEST(PrintFailure, WithoutAConsoleWindowShowsExactlyTheTextStandardErrorWouldGet) {
    // One case has neither message nor trace and the other has both, so the dialog is compared for
    // the shortest and the fullest form of the text.
    Error failure("dialog text", Throwable::NoOrigin{});
    failure.attachTrace(std::make_shared<ListedTrace>(std::vector<std::string>{"0x10"}, 5));
    const Throwable* cases[] = {&outOfMemoryError(), &failure};
    for (const Throwable* c : cases) {
        RecordingChannel noConsole(false);
        printFailure(*c, noConsole);
        EXPECT_TRUE(noConsole.pieces.empty());
        // An ASSERT, because the lines below index the first dialog and would read past an empty
        // vector if none had been shown.
        ASSERT_EQ(noConsole.dialogs.size(), 1U);
        EXPECT_EQ(noConsole.dialogs[0].text, diagnosticOf(*c));
        EXPECT_EQ(noConsole.dialogs[0].caption, c->kindName());
    }
}

TEST(RunGuarded, ReportsEveryKindOfFailureAndNeverLetsOnePass) {
    struct GuardCase {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*step)();
        std::string diagnostic;
    };
    // A std::bad_alloc must give the same text as the program's own out-of-memory failure. Other
    // standard exceptions are reported with their what() text after a fixed prefix; a thrown int
    // has no such text, so the prefix stands alone, without a colon.
    const GuardCase cases[] = {
        {"ours", [] { throw Error("ours", Throwable::NoOrigin{}); }, "Error@(0): ours\n"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, testing_support::outOfMemoryText()},
        {"ready-made", [] { raiseOutOfMemory(); }, testing_support::outOfMemoryText()},
        {"standard", [] { throw std::logic_error("bad state"); },
         "Error@(0): Unhandled C++ exception: bad state\n"},
        {"foreign", [] { throw 42; }, "Error@(0): Unhandled C++ exception\n"},
    };
    for (const GuardCase& c : cases) {
        RecordingChannel channel(true);
        EXPECT_FALSE(runGuarded(c.step, channel)) << c.name;
        EXPECT_EQ(channel.errorText(), c.diagnostic) << c.name;
    }
    // The opposite result: a step that returns normally gives true and leaves the channel
    // untouched.
    RecordingChannel quiet(true);
    EXPECT_TRUE(runGuarded([] {}, quiet));
    EXPECT_TRUE(quiet.pieces.empty());
}

} // namespace
} // namespace phi

// Runs a program as a child process with the descriptors, limits and environment a test asks
// for, and collects what it wrote and how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phi::testing_support {

struct ChildSetup {
    enum class Output {
        captured,   // a memory file the test reads back
        fullDevice, // /dev/full: every write fails with ENOSPC
        discarded,  // /dev/null: every write succeeds and nothing is kept
        closed,     // no descriptor at all: EBADF
        readerGone, // a pipe whose read end is already closed: EPIPE
        // A non-blocking pipe, or a non-blocking terminal (a pty in raw mode), whose reader
        // takes a few kilobytes at a time and sleeps between reads.
        slowNonBlockingPipe,
        slowNonBlockingTerminal,
        // A pipe read as fast as it fills; only the size, a hash and the first bytes are kept,
        // so that output of any length can be checked without holding it.
        streamed,
    };
    Output standardOutput = Output::captured;
    bool standardErrorClosed = false;
    bool standardErrorToPipe = false; // instead of a file, which a file-size limit would cut
    std::optional<unsigned long> addressSpaceLimit; // bytes
    std::optional<unsigned long> fileSizeLimit;     // bytes
    std::optional<unsigned long> stackLimit;        // bytes
    // RLIMIT_NOFILE: the descriptors below it, 0 to 3 included, are all the child can have open
    std::optional<unsigned long> openFileLimit;
    std::string cgroupProcsFile;    // the child writes its process id here before it starts
    int cgroupProcsDescriptor = -1; // or here, open on a procs file too deep to open by its path
    unsigned processors = 0;        // the lowest this many of those the test may use; 0: all
    std::string workingDirectory;   // empty: the test's own
    std::optional<std::vector<std::string>> environment; // replaces the test's own
};

struct ChildOutcome {
    bool exited = false;        // false when a signal ended it
    int status = -1;            // exit status, or the signal number
    std::string standardOutput; // with Output::streamed, only its first bytes
    std::string standardError;
    std::string report;           // what the child wrote on descriptor 3
    std::uint64_t outputSize = 0; // bytes that reached standard output
    std::uint64_t outputHash = 0; // their FNV-1a hash
};

/// FNV-1a over the bytes, continuing from `hash`; the hash of nothing is fnvStart.
constexpr std::uint64_t fnvStart = 14695981039346656037ULL;
std::uint64_t fnvHash(std::string_view bytes, std::uint64_t hash = fnvStart);

/// Runs `program` with `arguments` (entry 0 included) and waits for it. The child starts with
/// standard input from /dev/null, default signal dispositions and no signal blocked.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup = {});

/// Text for a message: printable bytes as they are, others as \xNN, cut after `limit` bytes.
std::string shown(const std::string& bytes, std::size_t limit = 200);

} // namespace phi::testing_support

// The platform layer on Windows: UTF-16 command line, text-mode standard streams, error dialog,
// processor faults.
#include "platform/crlf_translation.hpp"
#include "platform/memory/memory_budget.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace phi::platform {

namespace {

// The CRT's error numbers for what a failed WriteFile reports, so that messages read as they do
// everywhere else ("No space left on device", "Broken pipe").
int errnoFromWin32(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: // the reading end of the pipe is being closed
        return EPIPE;
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// A standard stream in text mode: the CR LF translation lives here, below the stream's buffer,
// so the buffer holds only 0x0A and counts only the caller's bytes. WriteFile on the handles a
// process inherits waits until the device takes the bytes: Windows has no O_NONBLOCK for them
// (a pipe's PIPE_NOWAIT mode exists only for LAN Manager compatibility), so nothing like the
// POSIX wait for a refusing non-blocking descriptor is needed here.
class TextModeHandleSink final : public ByteSink {
public:
    explicit TextModeHandleSink(DWORD standardHandle) : standardHandle_(standardHandle) {}

    WriteResult write(const char* data, std::size_t size) override {
        translation_.translate(data, size);
        DWORD written = 0;
        if (!WriteFile(handle(), translation_.bytes(), static_cast<DWORD>(translation_.length()),
                       &written, nullptr)) {
            return {0, errnoFromWin32(GetLastError())};
        }
        return {translation_.delivered(written), 0};
    }

    bool isTerminal() override { return GetFileType(handle()) == FILE_TYPE_CHAR; }
    bool isPipe() override { return GetFileType(handle()) == FILE_TYPE_PIPE; }

private:
    HANDLE handle() const { return GetStdHandle(standardHandle_); }

    DWORD standardHandle_;
    CrLfTranslation translation_;
};

TextModeHandleSink& standardErrorDevice() {
    static TextModeHandleSink device(STD_ERROR_HANDLE);
    return device;
}

struct LocalMemory {
    void operator()(wchar_t** block) const noexcept { LocalFree(block); }
};

struct LoadedLibrary {
    void operator()(HMODULE library) const noexcept { FreeLibrary(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LoadedLibrary>;

using CommandLineSplit = wchar_t**(WINAPI*)(const wchar_t*, int*);

// CommandLineToArgvW is implemented in shcore.dll on current Windows and on Wine, shell32.dll
// only forwards to it, and importing shell32.dll loads a dozen more DLLs at every start (some
// 20 ms under Wine). So it is looked up at run time, in shcore.dll first, from the system folder
// only; shell32.dll serves where shcore.dll lacks it, with the plain search where the system
// folder cannot be named (Windows 7 without its loader update).
CommandLineSplit commandLineSplit(Library& library) {
    const auto lookUp = [&library](HMODULE loaded) -> CommandLineSplit {
        library.reset(loaded);
        const FARPROC address =
            loaded != nullptr ? GetProcAddress(loaded, "CommandLineToArgvW") : nullptr;
        return reinterpret_cast<CommandLineSplit>(reinterpret_cast<void (*)()>(address));
    };
    for (const wchar_t* name : {L"shcore.dll", L"shell32.dll"}) {
        if (const CommandLineSplit split =
                lookUp(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))) {
            return split;
        }
    }
    return lookUp(LoadLibraryW(L"shell32.dll"));
}

std::string toUtf8(const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    if (length == 0) {
        return {};
    }
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD, as Windows decides.
    const int wideLength = static_cast<int>(length);
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "WideCharToMultiByte");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring toUtf16(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

// Processor faults.
//
// A fault is caught by the top-level (unhandled) exception filter, not by a vectored handler: the
// filter sees only faults that nothing else handled, so the faults that Windows and its DLLs
// raise and handle themselves are left alone. C++ failures never get there, since the frame
// catches every one of them, and GCC's catch (...) does not take a processor fault.
//
// The filter cannot raise a C++ failure: unwinding from an arbitrary faulting instruction is not
// possible. It ends the run instead, the way the frame ends it for an escaping failure: the
// reporter prints the Error through printFailure, flushes standard output and exits with status
// 1. It does that on a new thread with a fresh stack, because after a stack overflow the
// faulting thread has too little stack left to format a diagnostic or show a dialog. The faulting
// thread waits; the reporter's exit ends the whole process. A second fault while one is being
// reported, or a reporter that returns, ends the process at once with status 1.
//
// MinGW's start-up code installs a filter of its own, which turns faults into C signals; the one
// installed here replaces it.

FaultReporter faultReporter = nullptr;
volatile LONG faultSeen = 0;
char faultDescription[160]; // formed without allocating: the heap may be what faulted

const char* faultName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "Access violation";
    case EXCEPTION_IN_PAGE_ERROR:
        return "In-page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "Misaligned data access";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "Array bounds exceeded";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "Integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "Integer overflow";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "Floating-point division by zero";
    case EXCEPTION_FLT_INVALID_OPERATION:
        return "Invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW:
        return "Floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW:
        return "Floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT:
        return "Inexact floating-point result";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
        return "Denormal floating-point operand";
    case EXCEPTION_FLT_STACK_CHECK:
        return "Floating-point stack check";
    case EXCEPTION_STACK_OVERFLOW:
        return "Stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "Illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "Privileged instruction";
    case EXCEPTION_BREAKPOINT:
        return "Breakpoint trap";
    case EXCEPTION_SINGLE_STEP:
        return "Single-step trap";
    default:
        return nullptr;
    }
}

// Appends to faultDescription, cutting what does not fit.
class FixedText {
public:
    void add(const char* text) {
        while (*text != '\0' && used_ + 1 < sizeof faultDescription) {
            faultDescription[used_++] = *text++;
        }
        faultDescription[used_] = '\0';
    }
    void addAddress(ULONG_PTR address) {
        char digits[2 + 2 * sizeof address + 1] = "0x";
        for (std::size_t i = 0; i < 2 * sizeof address; ++i) {
            const unsigned nibble = (address >> (4 * (2 * sizeof address - 1 - i))) & 0xFU;
            digits[2 + i] = "0123456789ABCDEF"[nibble];
        }
        digits[sizeof digits - 1] = '\0';
        add(digits);
    }

private:
    std::size_t used_ = 0;
};

DWORD WINAPI reportFault(void*) {
    faultReporter(std::string_view(faultDescription));
    return 0;
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const char* name = faultName(record.ExceptionCode);
    if (name == nullptr || faultReporter == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (InterlockedExchange(&faultSeen, 1) != 0) {
        TerminateProcess(GetCurrentProcess(), 1);
    }
    FixedText text;
    text.add(name);
    text.add(" at ");
    text.addAddress(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress));
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
        const ULONG_PTR access = record.ExceptionInformation[0];
        text.add(access == 0   ? " reading address "
                 : access == 8 ? " executing address "
                               : " writing address ");
        text.addAddress(record.ExceptionInformation[1]);
    }
    HANDLE reporter = CreateThread(nullptr, 0, reportFault, nullptr, 0, nullptr);
    if (reporter != nullptr) {
        WaitForSingleObject(reporter, INFINITE);
    } else {
        reportFault(nullptr); // no thread to be had: try on what is left of this one
    }
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void prepareProcess() {
    // No system message boxes for critical errors and no crash dialog of Windows' own: failures
    // are reported by the program itself.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    armMemoryBudget();
}

std::vector<std::string> argumentVector(int, char**) {
    Library library;
    const CommandLineSplit split = commandLineSplit(library);
    if (split == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CommandLineToArgvW");
    }
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalMemory> entries(split(GetCommandLineW(), &count));
    if (!entries) {
        if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CommandLineToArgvW");
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.push_back(toUtf8(entries.get()[i]));
    }
    return arguments;
}

ByteSink& standardOutputDevice() {
    static TextModeHandleSink device(STD_OUTPUT_HANDLE);
    return device;
}

void writeStandardError(std::string_view bytes) noexcept {
    TextModeHandleSink& device = standardErrorDevice();
    while (!bytes.empty()) {
        const WriteResult result = device.write(bytes.data(), bytes.size());
        if (result.error != 0 || result.written == 0) {
            return;
        }
        bytes.remove_prefix(result.written);
    }
}

bool hasConsoleWindow() noexcept {
    return GetConsoleWindow() != nullptr;
}

void showErrorDialog(std::string_view text, std::string_view caption) noexcept {
    using MessageBoxFunction = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, UINT);
    try {
        const std::wstring wideText = toUtf16(text);
        const std::wstring wideCaption = toUtf16(caption);
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        if (user32 == nullptr) {
            return;
        }
        const FARPROC address = GetProcAddress(user32, "MessageBoxW");
        if (address != nullptr) {
            const auto messageBox =
                reinterpret_cast<MessageBoxFunction>(reinterpret_cast<void (*)()>(address));
            messageBox(nullptr, wideText.c_str(), wideCaption.c_str(), MB_OK | MB_ICONERROR);
        }
        FreeLibrary(user32);
    } catch (...) {
        // Without memory for the wide text there is nothing to show.
    }
}

void reportProcessorFaults(FaultReporter reporter) noexcept {
    faultReporter = reporter;
    SetUnhandledExceptionFilter(onUnhandledException);
}

std::string_view errorText(int errorNumber) noexcept {
    return std::strerror(errorNumber);
}

} // namespace phi::platform

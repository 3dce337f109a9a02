// Test helper: starts a program with an exact UTF-16 command line and chosen standard streams,
// waits for it and exits with its status.
//
//   launch.exe [--stdout=PATH|--stdout=closed-pipe] [--stderr=PATH|--stderr=stdout]
//              PROGRAM COMMAND-LINE
//
// COMMAND-LINE is the whole command line the program receives, entry 0 included. It and every
// PATH are written in letters and digits only: every other UTF-16 code unit is %XXXX (four
// hexadecimal digits), so that quotes, backslashes, blanks and even unpaired surrogates reach
// the program exactly, with nothing in between (a shell, Wine's own argument quoting, a locale)
// to change them. A stream that is not redirected is inherited from this process. closed-pipe
// is a pipe whose reading end is already closed; --stderr=stdout shares standard output's
// handle, so the order of the two streams' bytes shows. Exit status 125 means the launch itself
// failed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <cwchar>
#include <string>

#include <shellapi.h>

namespace {

constexpr int launchFailed = 125;

[[noreturn]] void fail(const char* what) {
    const DWORD error = GetLastError();
    char text[200];
    const int length = wsprintfA(text, "launch: %s failed (Windows error %lu)\r\n", what, error);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
    ExitProcess(launchFailed);
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    return -1;
}

std::wstring decode(const wchar_t* escaped) {
    std::wstring text;
    for (const wchar_t* p = escaped; *p != L'\0'; ++p) {
        if (*p != L'%') {
            text += *p;
            continue;
        }
        unsigned unit = 0;
        for (int i = 1; i <= 4; ++i) {
            const int digit = hexDigit(p[i]);
            if (digit < 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                fail("decoding the command line");
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        text += static_cast<wchar_t>(unit);
        p += 4;
    }
    return text;
}

HANDLE openForWriting(const wchar_t* escapedPath) {
    const std::wstring decoded = decode(escapedPath);
    const wchar_t* path = decoded.c_str();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Devices such as Z:\dev\full cannot be created, only opened.
        file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        fail("opening an output file");
    }
    return file;
}

HANDLE closedPipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inheritable, 0)) {
        fail("CreatePipe");
    }
    CloseHandle(reading);
    return writing;
}

HANDLE inherited(DWORD standardHandle) {
    HANDLE handle = GetStdHandle(standardHandle);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return handle;
}

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        fail("CommandLineToArgvW");
    }
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    bool errorToOutput = false;
    int next = 1;
    for (; next < count && startsWith(arguments[next], L"--"); ++next) {
        const wchar_t* option = arguments[next];
        if (startsWith(option, L"--stdout=")) {
            const wchar_t* target = option + 9;
            output =
                std::wcscmp(target, L"closed-pipe") == 0 ? closedPipe() : openForWriting(target);
        } else if (std::wcscmp(option, L"--stderr=stdout") == 0) {
            errorToOutput = true;
        } else if (startsWith(option, L"--stderr=")) {
            error = openForWriting(option + 9);
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            fail("reading the options");
        }
    }
    if (count - next != 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        fail("reading the arguments");
    }
    const std::wstring program = arguments[next];
    std::wstring commandLine = decode(arguments[next + 1]);
    LocalFree(arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inherited(STD_INPUT_HANDLE);
    startup.hStdOutput = output != nullptr ? output : inherited(STD_OUTPUT_HANDLE);
    startup.hStdError = errorToOutput      ? startup.hStdOutput
                        : error != nullptr ? error
                                           : inherited(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        fail("CreateProcessW");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = launchFailed;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

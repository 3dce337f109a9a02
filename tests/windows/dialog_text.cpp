// Test helper: waits for a message dialog with the given caption and writes its text, as UTF-8
// bytes, on standard output.
//
//   dialog_text.exe CAPTION
//
// Exit status 0 when the dialog was found, 2 when none appeared within 60 seconds.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <cwchar>
#include <string>

#include <shellapi.h>

namespace {

// The message text is the one static control whose text is not empty: the icon is a static
// control too, without text.
BOOL CALLBACK findText(HWND child, LPARAM found) {
    wchar_t kind[16];
    if (GetClassNameW(child, kind, 16) == 0 || _wcsicmp(kind, L"Static") != 0) {
        return TRUE;
    }
    const int length = GetWindowTextLengthW(child);
    if (length == 0) {
        return TRUE;
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
    *reinterpret_cast<std::wstring*>(found) = text;
    return FALSE;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        return 125;
    }
    HWND dialog = nullptr;
    for (int tries = 0; dialog == nullptr && tries < 600; ++tries) {
        dialog = FindWindowW(L"#32770", arguments[1]);
        if (dialog == nullptr) {
            Sleep(100);
        }
    }
    if (dialog == nullptr) {
        return 2;
    }
    std::wstring text;
    EnumChildWindows(dialog, findText, reinterpret_cast<LPARAM>(&text));
    const int wideLength = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), wideLength, bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
    return 0;
}

/*
 * Moves files, window texts and a program start through the wide Win32 calls, so that names
 * outside the system's code page survive. Failures come back as values (false, an empty or marker
 * string, a filled `problem`) for the caller to assert on. copyWithoutUtf8 relies on manifestOf
 * for both the manifest's text and its language, edits the text and puts it into the copy under
 * that same language.
 */
#include "testkit_wide.h"

#include "testkit_drive.h"

#include "contract.h"

#include <algorithm>
#include <cstdio>

namespace testkit {

bool copyWide(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool writeWide(const std::wstring& path, const std::string& bytes) {
    const LngFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.valid() &&
           WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

std::string readWide(const std::wstring& path) {
    const LngFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // One read of at most 512 bytes: a longer file comes back cut, without a sign of it.
    char bytes[512];
    DWORD read = 0;
    if (!file.valid() || !ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr))
        return "(unreadable)";
    return std::string(bytes, read);
}

std::string manifestOf(const std::string& program, WORD* language) {
    // Mapped as data, so none of the program's code runs.
    const LngModule image(LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!image.valid())
        return std::string();
    WORD found = 0;
    EnumResourceLanguagesW(
        image.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD each, LONG_PTR out) -> BOOL {
            *reinterpret_cast<WORD*>(out) = each;
            // FALSE ends the enumeration at the first language; with no manifest `found` stays 0.
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    if (language != nullptr)
        *language = found;
    const HRSRC resource =
        FindResourceExW(image.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), found);
    const HGLOBAL loaded = resource ? LoadResource(image.get(), resource) : nullptr;
    if (loaded == nullptr)
        return std::string();
    // The resource has no terminating NUL, hence the explicit size; the string copies the bytes
    // before `image` goes out of scope.
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(image.get(), resource));
}

bool copyWithoutUtf8(const std::string& from, const std::string& to) {
    if (!copyFile(from, to))
        return false;
    WORD language = 0;
    std::string manifest = manifestOf(from, &language);
    if (manifest.empty())
        return false;
    const size_t begin = manifest.find("<activeCodePage");
    const size_t end = manifest.find("</activeCodePage>");
    if (begin == std::string::npos || end == std::string::npos)
        return true; // a program that never asked for UTF-8
    // 17 is the length of "</activeCodePage>": with begin 100 and end 140, 57 characters go, the
    // closing tag included.
    manifest.erase(begin, end + 17 - begin);
    const HANDLE update = BeginUpdateResourceA(to.c_str(), FALSE);
    if (update == nullptr)
        return false;
    // The language must be the one found: another would add a second manifest beside the old one
    // instead of replacing it.
    const BOOL put = UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language,
                                     &manifest[0], static_cast<DWORD>(manifest.size()));
    // Called even when the update failed, to close the handle; `!put` then discards the changes,
    // and `&& put` still reports the failure.
    return EndUpdateResourceW(update, !put) && put;
}

Started startWide(const std::wstring& program, const std::wstring& tail) {
    Started started;
    // Not const, because CreateProcessW may write into the command line's buffer.
    std::wstring line = L"\"" + program + L"\"" + tail;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &created)) {
        started.problem = "cannot start the program (error " + std::to_string(GetLastError()) + ")";
        return started;
    }
    started.process.reset(created.hProcess);
    started.processId = created.dwProcessId;
    CloseHandle(created.hThread);
    return started;
}

std::wstring wideText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    // A hung window costs at most five seconds and gives an empty text, as the buffer starts
    // zeroed.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &ignored);
    return text;
}

std::vector<std::wstring> wideEntries(HWND dialog) {
    std::vector<std::wstring> entries;
    HWND list = GetDlgItem(dialog, contract::listBoxId);
    const LRESULT count = sendTimed(list, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        // LB_GETTEXT takes no buffer size, so the length is asked first: 511 characters and the
        // NUL just fit. A longer entry is listed as empty, which keeps the count right.
        if (sendTimed(list, LB_GETTEXTLEN, static_cast<WPARAM>(i)) < 512)
            sendTimed(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string codes(const std::vector<std::wstring>& names) {
    std::string text;
    for (const std::wstring& name : names) {
        text += "[";
        for (wchar_t c : name) {
            char code[8];
            snprintf(code, sizeof code, c < 0x80 ? "%c" : "\\u%04X", c);
            text += code;
        }
        text += "]";
    }
    return text;
}

std::wstring platformName(WORD language) {
    wchar_t name[256] = {};
    VerLanguageNameW(language, name, 256);
    return name;
}

WindowHandler acceptErrorBoxMessage(int code, int* boxes) {
    // `boxes` is kept as a pointer, so the counter must outlive the handler.
    return [code, boxes](const SeenWindow& seen) {
        if (seen.kind != WindowKind::ErrorBox)
            return false;
        ++*boxes;
        const ErrorBoxView box = readErrorBox(seen.window);
        const std::string message = contract::message(code);
        EXPECT_EQ(box.text.substr(0, message.size()), message);
        return pressButton(seen.window, contract::okButtonId);
    };
}

const EncodingRow encodingRows[2] = {
    {"utf8", true},
    {"system_code_page", false},
};

} // namespace testkit

// Runs langselect.exe for the demo and reports what happened:
//
//   demo_driver.exe [--answer] [--picture FILE.bmp] [--timeout SECONDS] LANGSELECT.EXE
//   demo_driver.exe --forget LANGSELECT.EXE
//
// The program is started with exactly the command line `"LANGSELECT.EXE" OPTIONS`, the
// options taken word for word from the environment variable LANGSELECT_DEMO_OPTIONS.
// With --answer the driver answers the program's windows itself: an error box has its
// text printed and OK pressed; the selection dialog has its list printed, is saved as a
// picture when asked, and gets OK.  Without it the user answers them.  At the end the
// exit code and the value stored for the installation are printed.  --forget deletes
// that stored value instead.
#include <windows.h>

#include "lang_handle.h"
#include "lang_key.h"
#include "lang_settings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int listId = 1001;      // the dialog's list box
constexpr int boxTextId = 0xFFFF; // the message text of an error box
constexpr UINT replyMs = 5000;    // how long a window may take to answer a message

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : path.substr(0, slash + 1);
}

// The installation's key as the program reads it from the guide file; empty
// when there is none.
std::string installationKey(const std::string& exe) {
    const std::string folder = folderOf(exe);
    WIN32_FIND_DATAA entry;
    if (!LngFind(FindFirstFileA((folder + "*.lng").c_str(), &entry)).valid())
        return {};
    const LngFile file(CreateFileA((folder + entry.cFileName).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    if (!file.valid())
        return {};
    char bytes[lngTextSize] = {};
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes, sizeof bytes - 1, &read, nullptr))
        return {};
    return lngIsValidKey(lngCutKey(bytes)) ? std::string(bytes) : std::string();
}

// The per-user settings key; empty when it cannot be opened.
LngKey openSettings(REGSAM access) {
    HKEY settings = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, lngSettingsKey, 0, access, &settings) != ERROR_SUCCESS)
        return LngKey();
    return LngKey(settings);
}

void printStored(const std::string& exe) {
    const std::string key = installationKey(exe);
    if (key.empty()) {
        printf("stored: nothing (the guide file holds no key)\n");
        return;
    }
    char value[512] = {};
    DWORD size = sizeof value - 1;
    const LngKey settings = openSettings(KEY_READ);
    if (settings.valid() &&
        RegQueryValueExA(settings.get(), key.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
        printf("stored: %s -> %s\n", key.c_str(), value);
    else
        printf("stored: %s -> nothing\n", key.c_str());
}

int forget(const std::string& exe) {
    const std::string key = installationKey(exe);
    if (key.empty())
        return 0;
    const LngKey settings = openSettings(KEY_SET_VALUE);
    if (settings.valid())
        RegDeleteValueA(settings.get(), key.c_str());
    return 0;
}

std::wstring windowText(HWND window) {
    wchar_t text[4096] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0],
                        reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, replyMs, &ignored);
    return text;
}

LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = static_cast<DWORD_PTR>(-1);
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, replyMs, &result);
    return static_cast<LRESULT>(result);
}

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0)
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> dialogsOf(DWORD processId) {
    WindowSearch search = {processId, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One capture of the window's screen rectangle as 24-bit rows, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> rows;
};

Picture capture(HWND window) {
    Picture picture;
    RECT frame;
    if (!GetWindowRect(window, &frame))
        return picture;
    picture.width = frame.right - frame.left;
    picture.height = frame.bottom - frame.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, picture.width, picture.height, screen, frame.left, frame.top, SRCCOPY);
        GdiFlush();
        const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
        const BYTE* start = static_cast<const BYTE*>(bits);
        picture.rows.assign(start, start + stride * static_cast<size_t>(picture.height));
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

bool writeBmp(const Picture& picture, const std::string& path) {
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = -picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + picture.rows.size());
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool ok = fwrite(&file, sizeof file, 1, out) == 1 &&
              fwrite(&header, sizeof header, 1, out) == 1 &&
              fwrite(picture.rows.data(), 1, picture.rows.size(), out) == picture.rows.size();
    return fclose(out) == 0 && ok;
}

// Waits for the process to end, for at most `ms`; true when it ended.
bool waitForExit(HANDLE process, DWORD ms) {
    return WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

// Saves the dialog as it is drawn: its caption as active, its contents
// painted, and the picture taken once two captures in a row agree.
void savePicture(HWND dialog, HANDLE process, const std::string& path) {
    ask(dialog, WM_NCACTIVATE, TRUE);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ask(dialog, WM_NCACTIVATE, TRUE);
    Picture last = capture(dialog);
    for (int attempt = 0; attempt < 40 && !waitForExit(process, 50); ++attempt) {
        Picture next = capture(dialog);
        const bool same = next.rows == last.rows;
        last = next;
        if (same)
            break;
    }
    if (last.rows.empty() || !writeBmp(last, path))
        printf("picture: could not be saved to %s\n", path.c_str());
    else
        printf("picture: %dx%d saved\n", last.width, last.height);
}

void answerDialog(HWND dialog, HANDLE process, const std::string& picturePath) {
    HWND list = GetDlgItem(dialog, listId);
    const LRESULT count = ask(list, LB_GETCOUNT);
    const LRESULT selected = ask(list, LB_GETCURSEL);
    printf("dialog: caption \"%s\", languages:", utf8(windowText(dialog)).c_str());
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t name[256] = {};
        if (ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(i)) < 256)
            ask(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        printf(" %s%s", i == selected ? "*" : "", utf8(name).c_str());
    }
    printf("   (* selected)\n");
    if (!picturePath.empty())
        savePicture(dialog, process, picturePath);
    printf("dialog: pressing OK\n");
    fflush(stdout);
    // Posted, not sent: a failed store shows a box from inside the click.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

void answerErrorBox(HWND box) {
    printf("error box \"%s\":\n%s\n", utf8(windowText(box)).c_str(),
           utf8(windowText(GetDlgItem(box, boxTextId))).c_str());
    printf("error box: pressing OK\n");
    fflush(stdout);
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

int usage() {
    fprintf(stderr, "usage: demo_driver [--answer] [--picture FILE.bmp] [--timeout SECONDS] "
                    "LANGSELECT.EXE\n       demo_driver --forget LANGSELECT.EXE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool answer = false;
    bool forgetStored = false;
    std::string picturePath;
    DWORD timeoutMs = 60000;
    std::string exe;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--answer")
            answer = true;
        else if (arg == "--forget")
            forgetStored = true;
        else if (arg == "--picture" && i + 1 < argc)
            picturePath = argv[++i];
        else if (arg == "--timeout" && i + 1 < argc)
            timeoutMs = static_cast<DWORD>(atoi(argv[++i])) * 1000;
        else if (exe.empty() && arg.compare(0, 2, "--") != 0)
            exe = arg;
        else
            return usage();
    }
    if (exe.empty())
        return usage();
    if (forgetStored)
        return forget(exe);

    const char* options = getenv("LANGSELECT_DEMO_OPTIONS");
    std::string commandLine = "\"" + exe + "\"";
    if (options != nullptr && options[0] != '\0')
        commandLine += std::string(" ") + options;
    printf("running: %s\n", commandLine.c_str());
    fflush(stdout);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    if (!CreateProcessA(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folderOf(exe).c_str(), &startup, &child)) {
        printf("could not start %s: error %lu\n", exe.c_str(), GetLastError());
        return 1;
    }
    const LngProcess process(child.hProcess);
    LngThread thread(child.hThread);
    thread.reset(); // only the process is watched

    const DWORD started = GetTickCount();
    std::set<HWND> answered;
    bool ended = false;
    while (!(ended = waitForExit(process.get(), answer ? 50 : INFINITE))) {
        if (GetTickCount() - started > timeoutMs)
            break;
        for (HWND window : dialogsOf(child.dwProcessId)) {
            if (answered.count(window) != 0)
                continue;
            if (GetDlgItem(window, listId) != nullptr)
                answerDialog(window, process.get(), picturePath);
            else if (GetDlgItem(window, boxTextId) != nullptr)
                answerErrorBox(window);
            else
                continue;
            answered.insert(window);
        }
    }
    if (!ended) {
        printf("no end within %lu s: the program is stopped\n", timeoutMs / 1000);
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    printf("exit code: %ld (0x%08lX)\n", static_cast<long>(code), code);
    printStored(exe);
    return ended ? 0 : 1;
}

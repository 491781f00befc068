#include "drive_windows.h"

#include "drive_program.h"
#include "drive_files.h"

#include "lang_handle.h"

namespace drive {

namespace {

constexpr UINT messageTimeoutMs = 5000;
constexpr int messageStaticId = 0xFFFF;

// Owners of the device contexts of one capture, in the program's owner type.
struct ScreenDcTraits {
    using Type = HDC;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { ReleaseDC(nullptr, value); }
};
struct MemoryDcTraits {
    using Type = HDC;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { DeleteDC(value); }
};
using ScreenDc = LngHandle<ScreenDcTraits>;
using MemoryDc = LngHandle<MemoryDcTraits>;

// A bitmap selected into a memory DC for as long as the object lives.
class SelectedBitmap {
  public:
    SelectedBitmap(HDC dc, HBITMAP bitmap)
        : dc_(dc), bitmap_(bitmap),
          previous_(bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr) {}
    ~SelectedBitmap() {
        if (bitmap_ != nullptr) {
            SelectObject(dc_, previous_);
            DeleteObject(bitmap_);
        }
    }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;
    bool valid() const { return bitmap_ != nullptr; }

  private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

HWND findIcon(HWND box) {
    HWND found = nullptr;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM context) -> BOOL {
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (lstrcmpiA(className(child).c_str(), "Static") == 0 &&
                (style & SS_TYPEMASK) == SS_ICON) {
                *reinterpret_cast<HWND*>(context) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND listOf(HWND dialog) {
    return GetDlgItem(dialog, program::listBoxId);
}

} // namespace

std::string className(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

WindowKind classify(HWND window) {
    if (className(window) != "#32770")
        return WindowKind::Other;
    HWND list = listOf(window);
    if (list != nullptr && lstrcmpiA(className(list).c_str(), "ListBox") == 0)
        return WindowKind::Dialog;
    if (GetDlgItem(window, messageStaticId) != nullptr)
        return WindowKind::ErrorBox;
    return WindowKind::Other;
}

LRESULT sendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* ok) {
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                                             messageTimeoutMs, &result);
    if (ok != nullptr)
        *ok = sent != 0;
    return sent != 0 ? static_cast<LRESULT>(result) : 0;
}

bool sendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool ok = false;
    sendTimed(window, message, wParam, lParam, &ok);
    return ok;
}

std::string windowText(HWND window) {
    const LRESULT length = sendTimed(window, WM_GETTEXTLENGTH);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        sendTimed(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    return narrow(text.c_str(), static_cast<int>(copied));
}

std::vector<HWND> visibleWindowsOf(DWORD processId, HDESK desktop) {
    struct Search {
        DWORD processId;
        bool anyWindow;
        std::vector<HWND> found;
    } search = {processId, desktop != nullptr, {}};
    const WNDENUMPROC each = [](HWND window, LPARAM context) -> BOOL {
        Search* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->processId && (s->anyWindow || IsWindowVisible(window)))
            s->found.push_back(window);
        return TRUE;
    };
    if (desktop != nullptr)
        EnumDesktopWindows(desktop, each, reinterpret_cast<LPARAM>(&search));
    else
        EnumWindows(each, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool isShown(HWND window) {
    return IsWindow(window) && IsWindowVisible(window);
}

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

ErrorBoxView readBoxFrame(HWND box) {
    ErrorBoxView view;
    view.caption = windowText(box);
    view.style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
    view.extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE));
    view.owner = GetWindow(box, GW_OWNER);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(className(child).c_str(), "Button") == 0 && IsWindowVisible(child))
            view.buttons.push_back(GetDlgCtrlID(child));
    }
    return view;
}

ErrorBoxView readErrorBox(HWND box) {
    ErrorBoxView view = readBoxFrame(box);
    view.text = windowText(GetDlgItem(box, messageStaticId));
    view.hasOk = GetDlgItem(box, program::okButtonId) != nullptr;
    HWND icon = findIcon(box);
    if (icon == nullptr)
        return view;
    // A long program path makes the box wider than the screen, its icon left
    // of it; other tests may have windows on the same screen.
    RECT frame;
    const bool offScreen = GetWindowRect(box, &frame) && frame.left < 0;
    SetWindowPos(box, HWND_TOPMOST, 0, offScreen ? frame.top : 0, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | (offScreen ? 0 : SWP_NOMOVE));
    waitFor([&] { return (view.redPixels = redPixels(capture(icon))) >= errorIconMinRedPixels; },
            3000);
    return view;
}

DialogView readDialog(HWND dialog) {
    DialogView view;
    view.caption = windowText(dialog);
    HWND list = listOf(dialog);
    const LRESULT count = sendTimed(list, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = sendTimed(list, LB_GETTEXTLEN, static_cast<WPARAM>(i));
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        const LRESULT copied =
            sendTimed(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        view.entries.push_back(narrow(text.c_str(), static_cast<int>(copied)));
    }
    view.selected = static_cast<int>(sendTimed(list, LB_GETCURSEL));
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) &&
        thread.hwndFocus != nullptr && GetParent(thread.hwndFocus) == dialog)
        view.focusId = GetDlgCtrlID(thread.hwndFocus);
    return view;
}

void selectEntry(HWND dialog, int index) {
    sendTimed(listOf(dialog), LB_SETCURSEL, static_cast<WPARAM>(index));
}

bool pressButton(HWND window, int id) {
    HWND button = GetDlgItem(window, id);
    return button != nullptr && PostMessageW(button, BM_CLICK, 0, 0);
}

bool doubleClickEntry(HWND dialog, int index) {
    HWND list = listOf(dialog);
    RECT item;
    if (list == nullptr || sendTimed(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&item)) == LB_ERR)
        return false;
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    return PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageW(list, WM_LBUTTONUP, 0, at) &&
           PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at) &&
           PostMessageW(list, WM_LBUTTONUP, 0, at);
}

bool drainDialogQueue(HWND dialog, int index) {
    HWND list = listOf(dialog);
    if (list == nullptr || !PostMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0))
        return false;
    if (!waitFor([&] { return sendTimed(list, LB_GETCURSEL) == LB_ERR; }))
        return false;
    return sendTimed(list, LB_SETCURSEL, static_cast<WPARAM>(index)) == index;
}

Picture capture(HWND window) {
    Picture picture;
    RECT rect;
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return picture;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const ScreenDc screen(GetDC(nullptr));
    const MemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const SelectedBitmap bitmap(
        memory.get(), CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap.valid() ||
        !BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY))
        return picture;
    GdiFlush();
    const BYTE* start = static_cast<const BYTE*>(bits);
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(start, start + static_cast<size_t>(width) * height * 4);
    return picture;
}

int redPixels(const Picture& picture) {
    int red = 0;
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        const BYTE* pixel = &picture.pixels[i];
        if (pixel[2] >= 160 && pixel[1] <= 96 && pixel[0] <= 96)
            ++red;
    }
    return red;
}

bool writeBmp(const Picture& picture, const std::string& path) {
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
    std::string rows(stride * static_cast<size_t>(picture.height), '\0');
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const BYTE* from = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
            char* to = &rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            to[0] = static_cast<char>(from[0]);
            to[1] = static_cast<char>(from[1]);
            to[2] = static_cast<char>(from[2]);
        }
    }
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
    file.bfSize = static_cast<DWORD>(file.bfOffBits + rows.size());
    const std::string bytes = std::string(reinterpret_cast<const char*>(&file), sizeof file) +
                              std::string(reinterpret_cast<const char*>(&header), sizeof header) +
                              rows;
    return !picture.empty() && writeFile(path, bytes);
}

} // namespace drive

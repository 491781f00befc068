// The program's windows, read and answered from outside: which kind a window
// is, what an error box or the selection dialog shows, and one capture of a
// window's pixels on the screen.  Every message sent waits at most 5 s.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace drive {

enum class WindowKind { ErrorBox, Dialog, Other };

// A #32770 holding list box 1001 is the selection dialog; a #32770 holding
// the message static (id 0xFFFF) is an error box.
WindowKind classify(HWND window);
std::string className(HWND window);
// Window text through WM_GETTEXT (wide), in the ANSI code page.
std::string windowText(HWND window);
// The visible top-level windows of a process.  On another `desktop`, every
// top-level window of the process there: on a window station that is not
// visible no window counts as visible, yet each one waits for an answer.
std::vector<HWND> visibleWindowsOf(DWORD processId, HDESK desktop = nullptr);

// Sends and waits for the answer; false in *ok on timeout or a gone window.
LRESULT sendTimed(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool* ok = nullptr);
bool sendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Polls `condition`, pumping this thread's messages, until it holds or
// `timeoutMs` passes.
bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000);
bool isShown(HWND window); // exists and is visible

// The error box: caption, message text (line breaks kept), whether OK (id 1)
// is there, and the red pixels of its icon (the SS_ICON static, found by
// style) on the screen.  The box is raised first and moved onto the screen
// when it is wider than that; redPixels waits up to 3 s for the icon.
struct ErrorBoxView {
    std::string caption;
    std::string text;
    bool hasOk = false;
    int redPixels = 0;
    // How the box is made, read before anything is moved: its buttons' ids in
    // the order of its children, its styles and its owner window.
    std::vector<int> buttons;
    DWORD style = 0;
    DWORD extendedStyle = 0;
    HWND owner = nullptr;
};
ErrorBoxView readErrorBox(HWND box);
// Only the way the box is made (buttons, styles, owner) and its caption.
ErrorBoxView readBoxFrame(HWND box);
constexpr int errorIconMinRedPixels = 200; // enough red to be the error icon

// The selection dialog as it stands: caption, list entries (LB_GETTEXT, wide,
// in list order), the selected index (-1 for none) and the control id that
// has the keyboard focus (0 for none).
struct DialogView {
    std::string caption;
    std::vector<std::string> entries;
    int selected = -1;
    int focusId = 0;
};
DialogView readDialog(HWND dialog);
void selectEntry(HWND dialog, int index);
// Presses a button (BM_CLICK, posted: the click may open a modal box whose
// answer the caller has yet to give).  False when there is no such button.
bool pressButton(HWND window, int id);
// Double-clicks entry `index` of the dialog's list with the mouse messages a
// real double click posts.
bool doubleClickEntry(HWND dialog, int index);
// Waits until everything posted to the dialog so far has been handled: posts
// a selection change to its list and waits until it shows.  Leaves entry
// `index` selected.  False when the dialog is gone or the timeout passes.
bool drainDialogQueue(HWND dialog, int index);

// One capture of a window's rectangle on the screen: 32-bit pixels, B G R x,
// top row first.  Empty when nothing could be captured.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;
    bool empty() const { return pixels.empty(); }
};
Picture capture(HWND window);
int redPixels(const Picture& picture);
// Writes the picture as a 24-bit BMP file.
bool writeBmp(const Picture& picture, const std::string& path);

} // namespace drive

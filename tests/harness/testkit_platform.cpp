/*
 * Asks the running system for what the tests compare against, by creating real windows in this
 * process. The list box order is read back from a hidden sorted list box. The display check shows
 * a message box on a second thread, waits for it, reads its frame, closes it and keeps the outcome
 * for the life of the process.
 */
#include "testkit_platform.h"

#include "contract.h"
#include "testkit_drive.h"

namespace testkit {

std::vector<std::string> listBoxOrder(const std::vector<std::string>& names) {
    std::vector<std::string> order;
    // A wide list box filled with single-byte text, as the program's dialog is.
    HWND list = CreateWindowExW(0, L"ListBox", L"", WS_POPUP | LBS_SORT, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (list == nullptr)
        return order;
    for (const std::string& name : names)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // LB_GETTEXTLEN does not count the NUL that LB_GETTEXT writes, hence the extra character;
        // the length returned below leaves it out again.
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        const LRESULT length =
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        order.push_back(narrow(text.c_str(), static_cast<int>(length)));
    }
    DestroyWindow(list);
    return order;
}

namespace {

DisplayCheck checkDisplay() {
    DisplayCheck check;
    DWORD threadId = 0;
    // MessageBoxA blocks until it is answered, so it needs a thread of its own while this one
    // finds the box and presses OK.
    const LngThread thread(CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            return static_cast<DWORD>(
                MessageBoxA(nullptr, "reference error box", nullptr, MB_ICONERROR | MB_OK));
        },
        nullptr, 0, &threadId));
    if (!thread.valid()) {
        check.why = "no thread for the display check";
        return check;
    }
    HWND box = nullptr;
    const bool appeared = waitFor(
        [&] {
            // Returning FALSE stops at the first visible window; hidden ones are passed over.
            EnumThreadWindows(
                threadId,
                [](HWND window, LPARAM found) -> BOOL {
                    if (!IsWindowVisible(window))
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&box));
            // The wait also ends when the thread does. `box` is then still null though `appeared`
            // is true, which tells a call that returned at once from a box that never came.
            return box != nullptr || WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
        },
        15000);
    if (box != nullptr) {
        // The frame is read before OK is pressed, because the window is gone afterwards.
        check.referenceBox = readBoxFrame(box);
        check.errorCaption = check.referenceBox.caption;
        pressButton(box, IDOK);
        check.works = WaitForSingleObject(thread.get(), 5000) == WAIT_OBJECT_0;
        if (!check.works)
            check.why = "the reference message box did not close";
    } else {
        check.why = appeared ? "MessageBoxA returned at once: no working display. Run the tests "
                               "through ctest or scripts/test.sh, whose fixtures start Xvfb, or "
                               "set DISPLAY to a running X server"
                             : "the reference message box never appeared";
    }
    // A thread still running here is stuck in its message box and would otherwise stay for the
    // rest of the process.
    if (WaitForSingleObject(thread.get(), 0) != WAIT_OBJECT_0)
        TerminateThread(thread.get(), 1);
    return check;
}

} // namespace

const DisplayCheck& displayCheck() {
    // A local static is initialised once, even with several threads calling, so later calls show
    // no second box and get the same reference.
    static const DisplayCheck check = checkDisplay();
    return check;
}

} // namespace testkit

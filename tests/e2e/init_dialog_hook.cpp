// A hook DLL that the focus test installs: it sees the result of every
// WM_INITDIALOG in the program's process and leaves it on the dialog as the
// window property "testkit.initDialogResult" (1: FALSE, 2: non-zero), which
// the test reads from outside.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    initDialogHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPRETSTRUCT* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (sent->message == WM_INITDIALOG)
            SetPropW(sent->hwnd, L"testkit.initDialogResult",
                     reinterpret_cast<HANDLE>(static_cast<INT_PTR>(sent->lResult != 0 ? 2 : 1)));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

#include "lang_dialog.h"

#include "lang_pack.h"
#include "resource.h"
#include "langselect/lang_error.h"
#include "langselect/lang_settings.h"

namespace {

// Fills the list with the catalogue's names; the list box sorts them.
// The names are the process's code-page bytes: SendMessageA widens them for the list.
void fillList(HWND list) {
    bool anyCurrent = false;
    for (LangPack* pack = lngFirstPack(langPackList); pack != nullptr; pack = lngNextPack(pack)) {
        const LRESULT index =
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pack->name));
        if (index < 0)
            continue;
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(pack));
        if (pack->isCurrent) {
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            anyCurrent = true;
        }
    }
    // When the stored pack could not be read, nothing is preselected, so that
    // OK alone stores no other language over it.
    if (!anyCurrent && !lngCurrentPackHeld())
        SendMessageA(list, LB_SETCURSEL, 0, 0);
    // Names sorted in before the selected one pushed it down, perhaps out of
    // sight: selecting it again scrolls it into view.
    const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected != LB_ERR)
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

INT_PTR onInitDialog(HWND window) {
    lngReadTitle(window);
    fillList(GetDlgItem(window, IDC_LANGUAGE_LIST));
    return TRUE; // focus goes to the first tab stop, the OK button
}

// After a store has failed for good the user may leave without a choice;
// until then the dialog has no way out but OK.  The mark lives on the window.
void markStoreFailed(HWND window) {
    SetWindowLongPtrW(window, DWLP_USER, 1);
}

bool storeHasFailed(HWND window) {
    return GetWindowLongPtrW(window, DWLP_USER) != 0;
}

INT_PTR onCancel(HWND window) {
    if (!storeHasFailed(window))
        return FALSE;
    EndDialog(window, lngDialogLeftWithoutChoice);
    return TRUE;
}

INT_PTR onOk(HWND window) {
    HWND list = GetDlgItem(window, IDC_LANGUAGE_LIST);
    // Index and item data carry no text: the wide window is asked directly.
    const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) {
        EndDialog(window, IDOK);
        return TRUE;
    }
    const LangPack* pack = reinterpret_cast<const LangPack*>(
        SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (pack == nullptr || reinterpret_cast<LRESULT>(pack) == LB_ERR ||
        lngWriteExtension(pack->extension) < 0) {
        // The dialog stays open so that the user can try again, or leave.
        markStoreFailed(window);
        lngReportError(LangError::WriteExtensionFailed);
        // Handled (any non-zero is); -1, not TRUE, tells a hook that nothing was stored.
        return -1;
    }
    EndDialog(window, IDOK);
    return TRUE;
}

} // namespace

void lngReadTitle(HWND window) {
    char title[lngTextSize];
    lngReadMachineText(lngTitleValue, title, sizeof title, LngOversize::Cut);
    if (title[0] != '\0')
        SetWindowTextA(window, title);
}

INT_PTR CALLBACK lngDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return onInitDialog(window);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            return onOk(window);
        if (LOWORD(wParam) == IDCANCEL)
            return onCancel(window);
        return FALSE;
    default:
        return FALSE;
    }
}

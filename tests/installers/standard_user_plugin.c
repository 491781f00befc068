/* A stand-in for NSIS's UserInfo plug-in whose GetAccountType says "User":
   an installer built with it behaves as it would for a standard user, which
   Wine (where every account is an administrator) cannot be.  The calling
   convention and the stack are NSIS's plug-in interface (amd64-unicode). */
#include <windows.h>

typedef struct NsisStackItem {
    struct NsisStackItem* next;
    WCHAR text[1];
} NsisStackItem;

__declspec(dllexport) void __cdecl GetAccountType(HWND parent, int stringSize, WCHAR* variables,
                                                  NsisStackItem** top, void* extra) {
    NsisStackItem* item;
    (void)parent;
    (void)variables;
    (void)extra;
    item = (NsisStackItem*)GlobalAlloc(GPTR, sizeof(NsisStackItem) + stringSize * sizeof(WCHAR));
    if (item == NULL)
        return;
    lstrcpynW(item->text, L"User", stringSize);
    item->next = *top;
    *top = item;
}

/* A stand-in for NSIS's UserInfo plug-in whose GetAccountType says "User":
   an installer built with it behaves as it would for a standard user, which
   Wine (where every account is an administrator) cannot be.  Where the
   environment variable LANGSELECT_TEST_ACCOUNT_TYPE is set, it says that
   instead, so that a test can install as an administrator and then run the
   uninstaller as a standard user.  The calling convention and the stack are
   NSIS's plug-in interface (amd64-unicode). */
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
    if (GetEnvironmentVariableW(L"LANGSELECT_TEST_ACCOUNT_TYPE", item->text, stringSize) == 0 ||
        GetEnvironmentVariableW(L"LANGSELECT_TEST_ACCOUNT_TYPE", item->text, stringSize) >=
            (DWORD)stringSize)
        lstrcpynW(item->text, L"User", stringSize);
    item->next = *top;
    *top = item;
}

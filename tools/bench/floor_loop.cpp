// The floor a start of langselect.exe cannot go below: the platform work it
// must do and nothing else.  Initialises the common controls as the program
// does, searches its own folder for "<stem>.*" and reads the version
// translation of every entry.  The stem is the command-line tail.
//
// The platform's version functions fault on files whose resource entries
// point outside them, so a program that must survive any file reads each
// entry's bytes before it hands the file on: each entry is opened, its
// headers read (its first KiB), and the file kept open, shared for reading
// only, until its version data has been read, so that the platform reads the
// bytes that were read here.  The program's further small reads (a KiB or two
// at the resource directory and at the version block) and its check of the
// bytes read are its own work, not the platform's, and are left out.
//
// FLOOR_DIALOG extends it to the dialog a user waits for: the language name of
// every pack, then the program's own dialog template (the floor is linked with
// the program's resources) shown with the names added to its list; OK ends it.
//
// Variants that attribute what a start costs beyond the floor:
// FLOOR_LOAD_OLE32 also loads the COM library; FLOOR_GUIDE_SEARCHES=N also
// searches the folder N times for "*.lng" first, as the guide-file lookup
// does.
#include <windows.h>
#include <commctrl.h>

#include <stdlib.h>
#include <string.h>

#include "langselect/lang_sizes.h"

#ifdef FLOOR_DIALOG
#include "resource.h"

namespace {

struct Name {
    char text[lngLanguageNameSize];
};
Name* names = nullptr;
int nameCount = 0;
int nameRoom = 0;

bool addName(WORD language) {
    if (nameCount == nameRoom) {
        const int room = nameRoom == 0 ? 64 : 2 * nameRoom;
        Name* grown = static_cast<Name*>(realloc(names, room * sizeof(Name)));
        if (grown == nullptr)
            return false;
        names = grown;
        nameRoom = room;
    }
    VerLanguageNameA(language, names[nameCount].text, sizeof names[nameCount].text);
    ++nameCount;
    return true;
}

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        HWND list = GetDlgItem(window, IDC_LANGUAGE_LIST);
        for (int i = 0; i < nameCount; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].text));
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(window, IDOK);
        return TRUE;
    }
    return FALSE;
}

} // namespace
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
#ifdef FLOOR_LOAD_OLE32
    LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
#endif

    char path[lngPathSize + 2];
    const DWORD length = GetModuleFileNameA(nullptr, path, lngPathSize);
    if (length == 0 || length >= lngPathSize)
        return 2;
    char* folderEnd = strrchr(path, '\\') + 1;
    const size_t room = sizeof path - (folderEnd - path);
    if (strlen(commandTail) + 3 > room)
        return 2;
#ifdef FLOOR_GUIDE_SEARCHES
    for (int i = 0; i < FLOOR_GUIDE_SEARCHES; ++i) {
        WIN32_FIND_DATAA guide;
        strcpy(folderEnd, "*.lng");
        HANDLE found = FindFirstFileA(path, &guide);
        if (found == INVALID_HANDLE_VALUE)
            return 3;
        FindClose(found);
    }
#endif
    strcpy(folderEnd, commandTail);
    strcat(folderEnd, ".*");

    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 3;
    int packs = 0;
    static char block[64 * 1024];
    static char head[1024];
    do {
        strcpy(folderEnd, entry.cFileName);
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD read = 0;
        DWORD ignored = 0;
        DWORD size = 0;
        const bool ok = ReadFile(file, head, sizeof head, &read, nullptr) && read > 0 &&
                        (size = GetFileVersionInfoSizeA(path, &ignored)) != 0 &&
                        size <= sizeof block && GetFileVersionInfoA(path, 0, size, block);
        CloseHandle(file);
        if (!ok)
            continue;
        void* translation = nullptr;
        UINT bytes = 0;
        if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &translation, &bytes) &&
            bytes >= 4) {
            ++packs;
#ifdef FLOOR_DIALOG
            WORD language = 0;
            memcpy(&language, translation, sizeof language);
            if (!addName(language))
                return 5;
#endif
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    if (packs == 0)
        return 4;
#ifdef FLOOR_DIALOG
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LANGUAGE), nullptr, dialogProc,
                    0);
#endif
    return 0;
}

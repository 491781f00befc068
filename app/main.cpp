// The GUI entry: hands the command-line tail to the selection sequence.
#include "lang_options.h"
#include "lang_selection.h"

#include <windows.h>

namespace {

// Keeps every later DLL load, the system's own included, in the system folder
// rather than the program's folder.  Unpatched Windows 7 lacks the function.
void restrictDllSearch() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDirectories = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDirectories != nullptr)
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    restrictDllSearch();
    return lngRunSelection(lngCommandTail(GetCommandLineA()));
}

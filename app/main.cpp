// The GUI entry: hands the command-line tail to the selection sequence.
#include "lang_options.h"
#include "lang_selection.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return lngRunSelection(lngCommandTail(GetCommandLineA()));
}

// The error reporter alone: shows the box of the code on its command line
// and exits with 0 once the reporter has returned.
#include "langselect/lang_error.h"

#include <windows.h>

#include <stdlib.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int) {
    lngReportError(atoi(commandTail));
    return 0;
}

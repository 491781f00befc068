// The BasePath: the folder of the program's executable.
#include "langselect/lang_settings.h"

#include "lang_charset.h"
#include "lang_text.h"

#include <stdlib.h>
#include <string.h>

namespace {

// The program's path in the process's code page, only when it names the very
// file that runs: where the code page lacks a letter of the folder's name, the
// system gives a look-alike ("\uFF41" becomes "a") or a question mark, which
// may name another, existing folder and another installation.
bool modulePath(char* path) {
    const DWORD length = GetModuleFileNameA(nullptr, path, lngPathSize);
    if (length == 0 || length >= lngPathSize)
        return false;
    wchar_t wide[lngPathSize];
    const DWORD wideLength = GetModuleFileNameW(nullptr, wide, lngPathSize);
    return wideLength != 0 && wideLength < lngPathSize && lngIsExactText(wide, path, GetACP());
}

} // namespace

HRESULT lngGetBasePath(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char module[lngPathSize];
    if (!modulePath(module))
        return E_FAIL;

    // A part too long for its split buffer would leave another folder (the
    // run time empties the parts, or may write past them): no BasePath then.
    if (!lngPathPartsFit(lngMeasurePath(module, lngProcessCharRule())))
        return E_FAIL;
    char drive[_MAX_DRIVE];
    char folder[_MAX_DIR];
    _splitpath(module, drive, folder, nullptr, nullptr);
    lngCopyText(buffer, size, drive);
    bool fits = lngAppendText(buffer, size, folder);
    const size_t used = strlen(buffer);
    if (used == 0 || buffer[used - 1] != '\\')
        fits = fits && lngAppendText(buffer, size, "\\");
    if (!fits) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
}

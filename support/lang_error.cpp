#include "langselect/lang_error.h"

#include "lang_station.h"
#include "lang_text.h"

#include <windows.h>
#include <stdio.h>

namespace {

const char* const messages[] = {
    "Language enumeration guide file not found! (extension: %s)",
    "Failed to start language setting application!",
    "Error when generating unique registry key!",
    "Error enumerating language packs!",
    "No language pack instaled!",
    "Error when writing extension to registry!",
    "Failed to load resources!",
    "GuideFile and DefaultResources(.dll) are missing!",
    "Failed to load resource file: %s",
    "Failed to locate module (HINSTANCE=%p) for which to load load resource in "
    "resInitFromModule",
};

constexpr unsigned messageCount = sizeof messages / sizeof messages[0];

// The module whose folder is the BasePath: the executable itself.
const HMODULE basePathModule = nullptr;

// Formats into the free tail of `buffer`; cuts what does not fit.  The run
// time's own _snprintf (leaves no NUL when it cuts, hence the terminator)
// keeps a second printf family out of the program.
template <typename... Args>
void appendFormatted(char* buffer, size_t size, const char* format, Args... args) {
    size_t used = 0;
    while (used < size && buffer[used] != '\0')
        ++used;
    if (used + 1 >= size)
        return;
    _snprintf(buffer + used, size - used - 1, format, args...);
    buffer[size - 1] = '\0';
}

void modulePath(HMODULE module, char* buffer, DWORD size) {
    const DWORD length = GetModuleFileNameA(module, buffer, size);
    if (length == 0)
        buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

} // namespace

const char* lngErrorMessage(int code) {
    const unsigned index = static_cast<unsigned>(code) - 1u;
    return index < messageCount ? messages[index] : "Unknown error";
}

void lngFormatErrorText(char* buffer, size_t size, int code, const void* detail,
                        const char* executablePath, const char* basePathPath) {
    if (size == 0)
        return;
    buffer[0] = '\0';
    const char* message = lngErrorMessage(code);
    switch (code) {
    case static_cast<int>(LangError::GuideFileNotFound):
        appendFormatted(buffer, size, message, ".lng");
        break;
    case static_cast<int>(LangError::ResourceFileLoadFailed):
        appendFormatted(buffer, size, message,
                        detail != nullptr ? static_cast<const char*>(detail) : "");
        break;
    case static_cast<int>(LangError::ModuleNotFound):
        appendFormatted(buffer, size, message, detail);
        break;
    default:
        lngAppendText(buffer, size, message);
        break;
    }
    lngAppendText(buffer, size, "\nCurrent module:");
    lngAppendText(buffer, size, executablePath);
    lngAppendText(buffer, size, "\nBasePath extract from HINSTANCE = ");
    lngAppendText(buffer, size, basePathPath);
    appendFormatted(buffer, size, " (HINSTANCE=%i)",
                    static_cast<int>(reinterpret_cast<INT_PTR>(basePathModule)));
}

void lngReportError(int code, const void* detail) {
    // A box nobody can see is never closed: its caller would wait for ever.
    if (!lngWindowsCanBeSeen())
        return;
    char executable[lngErrorTextSize];
    char base[lngErrorTextSize];
    modulePath(nullptr, executable, lngErrorTextSize);
    modulePath(basePathModule, base, lngErrorTextSize);

    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, code, detail, executable, base);
    MessageBoxA(nullptr, text, nullptr, MB_ICONERROR | MB_OK);
}

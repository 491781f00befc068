// The error reporter: turns a numbered error code into an error box naming
// the failure and the modules involved.
#pragma once

#include <stddef.h>

#include "langselect/lang_sizes.h"

enum class LangError : int {
    GuideFileNotFound = 1,
    StartFailed = 2,
    UniqueKeyFailed = 3,
    EnumerationFailed = 4,
    NoPackInstalled = 5,
    WriteExtensionFailed = 6,
    ResourcesLoadFailed = 7,
    GuideAndDefaultMissing = 8,
    ResourceFileLoadFailed = 9,
    ModuleNotFound = 10,
};

// The message of a code (a format for codes 1, 9 and 10); "Unknown error"
// for any code outside 1 to 10.
const char* lngErrorMessage(int code);

// Builds the box text into `buffer` (`size` bytes): the formatted message,
// then the executable's path and the BasePath module's path with its handle.
// `detail` is read only by code 9 (a text) and code 10 (a module handle).
// Text that does not fit is cut; the result is always terminated.
void lngFormatErrorText(char* buffer, size_t size, int code, const void* detail,
                        const char* executablePath, const char* basePathModule);

// Shows the error box for `code` and returns once the user has closed it.
// Where nobody can see it (a window station that is not visible: a service,
// session 0) it shows nothing and returns at once.
void lngReportError(int code, const void* detail = nullptr);
inline void lngReportError(LangError code, const void* detail = nullptr) {
    lngReportError(static_cast<int>(code), detail);
}

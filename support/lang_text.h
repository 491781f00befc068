// Bounded text helpers shared by the program, its tests and its fuzz targets.
// No Windows header here: everything is plain bytes in fixed buffers.
#pragma once

#include <stddef.h>

// The white-space set of the command line: tab, line feed, vertical tab, form
// feed, carriage return and space.  Bytes of 0x80 and above are never blanks.
inline bool lngIsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Case folding as the C locale does it: only the letters A to Z change.
inline char lngFoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares two texts ignoring the case of A to Z (the C locale's _stricmp).
int lngCompareNoCase(const char* a, const char* b);

// Copies `source` into `buffer` of `size` bytes, cutting what does not fit.
// Returns the length written; `buffer` is always terminated when size > 0.
size_t lngCopyText(char* buffer, size_t size, const char* source);

// Appends `source` to the terminated text in `buffer`, cutting what does not
// fit.  Returns false when something was cut.
bool lngAppendText(char* buffer, size_t size, const char* source);

#include "lang_text.h"

int lngCompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(lngFoldCase(*a));
        const unsigned char cb = static_cast<unsigned char>(lngFoldCase(*b));
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

size_t lngCopyText(char* buffer, size_t size, const char* source) {
    if (size == 0)
        return 0;
    size_t n = 0;
    while (n + 1 < size && source[n] != '\0') {
        buffer[n] = source[n];
        ++n;
    }
    buffer[n] = '\0';
    return n;
}

bool lngAppendText(char* buffer, size_t size, const char* source) {
    size_t used = 0;
    while (used < size && buffer[used] != '\0')
        ++used;
    if (used == size)
        return false;
    const size_t copied = lngCopyText(buffer + used, size - used, source);
    return source[copied] == '\0';
}

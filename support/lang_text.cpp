#include "lang_text.h"

#include <string.h>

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

LngCharRule lngSingleByteRule() {
    LngCharRule rule;
    memset(rule.length, 1, sizeof rule.length);
    return rule;
}

LngCharRule lngUtf8Rule() {
    LngCharRule rule = lngSingleByteRule();
    for (unsigned byte = 0xC2; byte <= 0xF4; ++byte)
        rule.length[byte] = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return rule;
}

LngCharRule lngDoubleByteRule(const unsigned char* ranges, size_t count) {
    LngCharRule rule = lngSingleByteRule();
    for (size_t i = 0; i + 1 < count; i += 2) {
        if (ranges[i] == 0 && ranges[i + 1] == 0)
            break;
        for (unsigned byte = ranges[i]; byte <= ranges[i + 1] && byte < 256; ++byte)
            rule.length[byte] = 2;
    }
    return rule;
}

size_t lngCharLength(const char* text, const LngCharRule& rule) {
    const size_t length = rule.length[static_cast<unsigned char>(text[0])];
    size_t present = 1;
    while (present<length&& static_cast<unsigned char>(text[present])> 0x20)
        ++present;
    return present;
}

size_t lngFitChars(const char* text, size_t limit, const LngCharRule& rule) {
    size_t at = 0;
    while (text[at] != '\0') {
        const size_t length = lngCharLength(text + at, rule);
        if (at + length > limit)
            break;
        at += length;
    }
    return at;
}

size_t lngCopyChars(char* buffer, size_t size, const char* source, const LngCharRule& rule) {
    if (size == 0)
        return 0;
    const size_t length = lngFitChars(source, size - 1, rule);
    for (size_t i = 0; i < length; ++i)
        buffer[i] = source[i];
    buffer[length] = '\0';
    return length;
}

LngPathParts lngMeasurePath(const char* path, const LngCharRule& rule) {
    LngPathParts parts = {0, 0, 0, 0};
    size_t start = 0;
    if (path[0] != '\0' && path[1] == ':') {
        parts.drive = 2;
        start = 2;
    }
    // One walk between characters: where the name starts, where its last dot is.
    size_t nameStart = start;
    size_t lastDot = static_cast<size_t>(-1);
    size_t at = start;
    while (path[at] != '\0') {
        const char c = path[at];
        const size_t present = lngCharLength(path + at, rule);
        if (present == 1 && (c == '\\' || c == '/')) {
            nameStart = at + 1;
            lastDot = static_cast<size_t>(-1);
        } else if (present == 1 && c == '.') {
            lastDot = at;
        }
        at += present;
    }
    parts.folder = nameStart - start;
    if (lastDot == static_cast<size_t>(-1)) {
        parts.name = at - nameStart;
    } else {
        parts.name = lastDot - nameStart;
        parts.extension = at - lastDot;
    }
    return parts;
}

bool lngPathPartsFit(const LngPathParts& parts) {
    return parts.drive < lngDriveSize && parts.folder < lngFolderSize && parts.name < lngNameSize &&
           parts.extension < lngExtensionPartSize;
}

#include "lang_value.h"

#include "lang_charset.h"
#include "lang_handle.h"

namespace {

constexpr int readAttempts = 16;

struct QueryContext {
    HKEY key;
    const char* valueName;
};

LONG queryValue(void* context, BYTE* data, DWORD* length) {
    const QueryContext* query = static_cast<const QueryContext*>(context);
    return RegQueryValueExA(query->key, query->valueName, nullptr, nullptr, data, length);
}

} // namespace

void lngReadText(LngValueRead read, void* context, char* buffer, DWORD size, LngOversize oversize,
                 const LngCharRule& rule) {
    if (size == 0)
        return;
    buffer[0] = '\0';
    // Most values fit with their NUL: read straight into the buffer.
    DWORD length = size;
    LONG status = read(context, reinterpret_cast<BYTE*>(buffer), &length);
    if (status == ERROR_SUCCESS && (length < size || buffer[size - 1] == '\0')) {
        buffer[length < size ? length : size - 1] = '\0';
        return;
    }
    // After ERROR_MORE_DATA Windows leaves the buffer undefined.
    buffer[0] = '\0';
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) ||
        oversize == LngOversize::NothingStored)
        return;

    // Too long, or exactly as long as the buffer with no NUL: read whole and
    // cut once.  The size a failed read reports can still be short (in a
    // UTF-8 process the conversion may take more bytes; the value may have
    // grown meanwhile), so the block grows until a read succeeds.
    DWORD capacity = length > size ? length : size;
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        LngHeapBlock whole = lngHeapAlloc(static_cast<SIZE_T>(capacity) + 1);
        if (!whole.valid())
            return;
        char* text = static_cast<char*>(whole.get());
        DWORD got = capacity;
        status = read(context, reinterpret_cast<BYTE*>(text), &got);
        if (status == ERROR_SUCCESS) {
            text[got < capacity ? got : capacity] = '\0';
            lngCopyChars(buffer, size, text, rule);
            return;
        }
        if (status != ERROR_MORE_DATA || capacity > MAXDWORD / 4)
            return;
        capacity = got > 2 * capacity ? got : 2 * capacity;
    }
}

void lngQueryText(HKEY key, const char* valueName, char* buffer, DWORD size, LngOversize oversize) {
    QueryContext query = {key, valueName};
    lngReadText(queryValue, &query, buffer, size, oversize, lngProcessCharRule());
}

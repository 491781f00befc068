#include "lang_charset.h"

#include "lang_handle.h"

#include <string.h>

LngCharRule lngProcessCharRule() {
    const UINT codePage = GetACP();
    if (codePage == CP_UTF8)
        return lngUtf8Rule();
    CPINFO info;
    if (!GetCPInfo(codePage, &info) || info.MaxCharSize < 2)
        return lngSingleByteRule();
    return lngDoubleByteRule(info.LeadByte, MAX_LEADBYTES);
}

size_t lngWideToProcess(const wchar_t* wide, char* buffer, size_t size, const LngCharRule& rule) {
    if (size == 0)
        return 0;
    buffer[0] = '\0';
    // Converted whole first, then cut: the conversion itself would stop
    // inside a character.
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return 0;
    char stack[512];
    char* whole = stack;
    LngHeapBlock block;
    if (static_cast<size_t>(needed) > sizeof stack) {
        block = lngHeapAlloc(static_cast<SIZE_T>(needed));
        if (!block.valid())
            return 0;
        whole = static_cast<char*>(block.get());
    }
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, whole, needed, nullptr, nullptr) <= 0)
        return 0;
    return lngCopyChars(buffer, size, whole, rule);
}

bool lngIsExactText(const wchar_t* wide, const char* text, UINT codePage) {
    // UTF-8 spells every character; only a lone surrogate has no form there.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const defaultSeen = utf8 ? nullptr : &usedDefault;
    const int needed =
        WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, defaultSeen);
    if (needed <= 0 || usedDefault || static_cast<size_t>(needed) != strlen(text) + 1)
        return false;
    char stack[512];
    char* converted = stack;
    LngHeapBlock block;
    if (static_cast<size_t>(needed) > sizeof stack) {
        block = lngHeapAlloc(static_cast<SIZE_T>(needed));
        if (!block.valid())
            return false;
        converted = static_cast<char*>(block.get());
    }
    if (WideCharToMultiByte(codePage, flags, wide, -1, converted, needed, nullptr, defaultSeen) !=
            needed ||
        usedDefault)
        return false;
    return strcmp(converted, text) == 0;
}

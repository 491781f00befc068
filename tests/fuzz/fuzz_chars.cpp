// Feeds arbitrary bytes to the rules for cutting between characters and
// measuring a path's parts, under each code page's rule.
//
// Input layout: byte 0 picks the rule (single-byte, code page 932, UTF-8),
// byte 1 the limit, and the rest is the text (up to its first NUL).
#include "lang_text.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const unsigned char leadBytes932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};

// True when `at` is where a character starts, walking from the text's start:
// a character's further bytes end at the text's end or at a byte of 0x20 or
// below, which is no further byte in any of these code pages.
bool startsCharacter(const char* text, size_t at, const LngCharRule& rule) {
    size_t i = 0;
    while (i < at && text[i] != '\0') {
        size_t length = rule.length[static_cast<unsigned char>(text[i])];
        size_t present = 1;
        while (present < length && static_cast<unsigned char>(text[i + present]) > 0x20)
            ++present;
        i += present;
    }
    return i == at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    LngCharRule rule = lngSingleByteRule();
    if (data[0] % 3 == 1)
        rule = lngDoubleByteRule(leadBytes932, sizeof leadBytes932);
    else if (data[0] % 3 == 2)
        rule = lngUtf8Rule();
    const size_t limit = data[1];
    // An exact heap copy, so that reading past the NUL is caught.
    const size_t n = size - 2;
    char* text = new char[n + 1];
    if (n != 0)
        std::memcpy(text, data + 2, n);
    text[n] = '\0';
    const size_t length = std::strlen(text);

    const size_t fits = lngFitChars(text, limit, rule);
    FUZZ_CHECK(fits <= limit && fits <= length);
    FUZZ_CHECK(startsCharacter(text, fits, rule));
    // Nothing more fits: the next character would pass the limit.
    if (fits < length)
        FUZZ_CHECK(lngFitChars(text, fits, rule) == fits);

    char* buffer = new char[limit + 1];
    const size_t copied = lngCopyChars(buffer, limit + 1, text, rule);
    FUZZ_CHECK(copied == fits && buffer[copied] == '\0');
    FUZZ_CHECK(std::memcmp(buffer, text, copied) == 0);
    delete[] buffer;

    const LngPathParts parts = lngMeasurePath(text, rule);
    FUZZ_CHECK(parts.drive + parts.folder + parts.name + parts.extension == length);
    FUZZ_CHECK(parts.extension == 0 || text[length - parts.extension] == '.');
    FUZZ_CHECK(parts.folder == 0 || text[parts.drive + parts.folder - 1] == '\\' ||
               text[parts.drive + parts.folder - 1] == '/');
    delete[] text;
    return 0;
}

#include "lang_key.h"

size_t lngCutKey(char* text) {
    size_t n = 0;
    for (;; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c < 0x20 || c >= 0x80)
            break;
    }
    text[n] = '\0';
    return n;
}

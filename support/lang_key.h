// The guide file's key rule, kept free of I/O so that tests and fuzzers can
// feed it any bytes.
#pragma once

#include <stddef.h>

// Shortest key the guide file may hold.
constexpr size_t lngMinKeyLength = 10;

// Cuts the terminated text in `text` at its first byte below 0x20 or at 0x80
// and above (so a line end ends the key, a blank does not).  Returns the
// length that is left.
size_t lngCutKey(char* text);

// True when the cut key is long enough to name the installation.
inline bool lngIsValidKey(size_t length) {
    return length >= lngMinKeyLength;
}

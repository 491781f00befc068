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

// How the bytes of a code page make up its characters: for each byte value,
// the number of bytes of the character it starts (1 for a single byte, 2 for
// a double-byte lead byte, 2 to 4 for a UTF-8 lead byte).  Bytes that start
// nothing (UTF-8 continuation bytes, stray bytes) count as 1.  The Windows
// side fills it for the process's code page (lang_charset.h).
struct LngCharRule {
    unsigned char length[256];
};

// Every byte is a character (single-byte code pages).
LngCharRule lngSingleByteRule();
// UTF-8 (code page 65001).
LngCharRule lngUtf8Rule();
// A double-byte code page whose lead bytes lie in `ranges`: `count` bytes
// that pair up as first and last lead byte, in the manner of CPINFO.LeadByte
// (a pair of zeros ends the list early).
LngCharRule lngDoubleByteRule(const unsigned char* ranges, size_t count);

// The bytes of the character that starts the terminated, non-empty `text`:
// as `rule` says, but cut short by the end of the text or by a byte of 0x20
// or below, which is no character's further byte in any code page here (so
// a blank after a stray lead byte stays a blank).
size_t lngCharLength(const char* text, const LngCharRule& rule);

// The length of the longest start of the terminated `text` that has at most
// `limit` bytes and ends between characters.  A character cut short by the
// text's own end counts as its remaining bytes.
size_t lngFitChars(const char* text, size_t limit, const LngCharRule& rule);

// As lngCopyText, but what does not fit is cut between characters.
size_t lngCopyChars(char* buffer, size_t size, const char* source, const LngCharRule& rule);

// The parts of a path as the run time's _splitpath gives them, as lengths:
// the drive ("C:"), the folder (up to and with the last backslash or slash),
// the name, and the extension (from the name's last dot).  Separators and
// dots are looked for between characters only, so a double-byte character
// whose second byte is a backslash stays in its part.
struct LngPathParts {
    size_t drive;
    size_t folder;
    size_t name;
    size_t extension;
};
LngPathParts lngMeasurePath(const char* path, const LngCharRule& rule);

// The run time's split buffers (_MAX_DRIVE, _MAX_DIR, _MAX_FNAME, _MAX_EXT),
// stated here so that this header needs no system header.
constexpr size_t lngDriveSize = 3;
constexpr size_t lngFolderSize = 256;
constexpr size_t lngNameSize = 256;
constexpr size_t lngExtensionPartSize = 256;

// True when each part and its NUL fit the split buffers.
bool lngPathPartsFit(const LngPathParts& parts);

// A PE32+ file's headers and bytes, read for the tests that check a built
// program or installer: its header fields, its directories, its sections.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testkit {

struct PeImage {
    std::vector<BYTE> bytes;
    IMAGE_NT_HEADERS64 nt = {};
    std::vector<IMAGE_SECTION_HEADER> sections;
    std::string problem; // empty when the headers were read

    // A pointer to `size` bytes at `rva`, or null when they lie outside the file.
    const BYTE* at(ULONGLONG rva, size_t size) const;
    // The NUL-terminated name at `rva`, empty when it runs off the file.
    std::string text(ULONGLONG rva) const;
    const IMAGE_DATA_DIRECTORY& directory(int entry) const {
        return nt.OptionalHeader.DataDirectory[entry];
    }
};

// Reads `path`; problem says what is wrong when it is not a PE32+ file.
PeImage readPeImage(const std::string& path);
// The same for a file's bytes already read.
PeImage parsePeImage(const std::string& bytes, const std::string& what = "the file");

} // namespace testkit

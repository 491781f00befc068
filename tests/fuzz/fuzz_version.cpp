// Feeds arbitrary bytes, as read from a pack file, to the check that decides
// whether the platform's version functions may see the file: the headers
// from the file's head, then the resource section, each in a block of its
// exact size so that any read outside it is an ASan report.
#include "lang_version_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The head as the program reads it: the first bytes, at most its size.
    const size_t headSize = size < lngVersionHeadSize ? size : lngVersionHeadSize;
    std::vector<uint8_t> head(data, data + headSize);
    LngResourceSection section = {};
    if (!lngLocateResources(head.data(), head.size(), size, &section))
        return 0;
    // The section lies in the file, the resource directory in the section.
    FUZZ_CHECK(section.fileOffset + section.size <= size);
    FUZZ_CHECK(section.directoryRva >= section.virtualAddress);
    FUZZ_CHECK(section.directoryRva - section.virtualAddress < section.size);

    std::vector<uint8_t> bytes(data + section.fileOffset, data + section.fileOffset + section.size);
    uint16_t language = 0;
    const bool passed = lngCheckVersionResource(bytes.data(), bytes.size(), section, &language);

    // The answer depends on the section's bytes alone, not on where they lie.
    uint16_t again = 0;
    const bool inPlace =
        lngCheckVersionResource(data + section.fileOffset, section.size, section, &again);
    FUZZ_CHECK(inPlace == passed);
    FUZZ_CHECK(!passed || again == language);
    // A section cut short anywhere is checked as safely.
    if (!bytes.empty()) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
        uint16_t ignored = 0;
        lngCheckVersionResource(cut.data(), cut.size(), section, &ignored);
    }
    return 0;
}

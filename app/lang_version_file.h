// The version information of a pack file, checked from its bytes before the
// platform's version functions see the file.  The platform walks the file's
// headers, resource tree and version block trusting every offset and length
// in them (Wine's version code faults on a file whose resource entries point
// outside it), so a file is handed on only when every structure those walks
// can touch lies inside the file.  Pure: no I/O, no Windows headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The part of the file the version lookup reads, found from its headers.
struct LngResourceSection {
    uint64_t fileOffset;     // where the section's bytes start in the file
    uint32_t size;           // its bytes present in the file (cut at the end of the file)
    uint32_t virtualAddress; // the section's address in the image
    uint32_t directoryRva;   // the resource directory's address in the image
};

// How much of the file's start lngLocateResources needs at most: headers
// that lie further in are not a pack's.
constexpr size_t lngVersionHeadSize = 64 * 1024;

// From the first `headSize` bytes of a file of `fileSize` bytes: true, with
// `section` filled, when the file is a PE image whose resource directory lies
// in a section of the file; false for anything else.
bool lngLocateResources(const uint8_t* head, size_t headSize, uint64_t fileSize,
                        LngResourceSection* section);

// Whether the section's bytes (`size` of them, as lngLocateResources placed
// them) hold a version resource that the platform can read safely: every
// directory and data entry of the version resource in the section, every node
// of each version block inside its block.  True, with the first translation's
// language in `language`, when the block also has a translation entry of at
// least one pair.
bool lngCheckVersionResource(const uint8_t* bytes, size_t size, const LngResourceSection& section,
                             uint16_t* language);

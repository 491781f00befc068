// The version information of a pack file, checked from its bytes before the
// platform's version functions see the file.  The platform walks the file's
// headers, resource tree and version block trusting every offset and length
// in them (Wine's version code faults on a file whose resource entries point
// outside it), so a file is handed on only when every structure those walks
// touch lies inside the file.  The check reads through its caller, a few
// small pieces at their offsets, never a whole section.  Pure: no I/O, no
// Windows headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The caller's file, read at an offset.
struct LngFileReader {
    void* context;
    // Copies the `size` bytes at `offset` to `out`: false when the file ends
    // before them or they cannot be read.
    bool (*read)(void* context, uint64_t offset, void* out, uint32_t size);
};

// Headers that lie further into the file than this are not a pack's.
constexpr uint64_t lngVersionHeadSize = 64 * 1024;

// Whether a file of `fileSize` bytes is a PE image whose version resource the
// platform can read safely: its headers and section table, the resource
// directory path to each version resource the platform's lookup may pick,
// and in each version block the walk to \VarFileInfo\Translation.  True, with
// the first translation's language in `language`, when one of those blocks
// also has a translation of at least one pair.  Reads stop at the first that
// fails, and the answer is then false.
bool lngCheckVersionFile(const LngFileReader& file, uint64_t fileSize, uint16_t* language);

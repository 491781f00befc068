/*
 * Reads the headers of a PE32+ file into a PeImage and finds bytes in it by their relative virtual
 * address. Parsing copies the content first, then checks each header's extent against the file's
 * size before copying it out. Lookups go through the section table read there, so they find
 * nothing in an image whose sections were not read.
 */
#include "testkit_pe.h"

#include "testkit_drive.h"

#include <cstddef>
#include <cstring>

namespace testkit {

const BYTE* PeImage::at(ULONGLONG rva, size_t size) const {
    for (const IMAGE_SECTION_HEADER& section : sections) {
        // Only the part of a section that is present in the file counts, not its size in memory.
        // With VirtualAddress 0x1000, raw size 0x200 and raw data at 0x400, address 0x1010 gives
        // offset 0x410, while 0x1200 is outside.
        if (rva < section.VirtualAddress ||
            rva >= ULONGLONG(section.VirtualAddress) + section.SizeOfRawData)
            continue;
        const ULONGLONG offset = rva - section.VirtualAddress + section.PointerToRawData;
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    return nullptr;
}

std::string PeImage::text(ULONGLONG rva) const {
    std::string name;
    for (const BYTE* c = at(rva, 1); c != nullptr && *c != 0; c = at(++rva, 1))
        name += static_cast<char>(*c);
    return name;
}

PeImage readPeImage(const std::string& path) {
    std::string content;
    if (!readFile(path, &content)) {
        PeImage image;
        image.problem = "cannot read " + path;
        return image;
    }
    return parsePeImage(content, path);
}

PeImage parsePeImage(const std::string& content, const std::string& what) {
    PeImage image;
    image.bytes.assign(content.begin(), content.end());
    IMAGE_DOS_HEADER dos = {};
    // A shorter file leaves the header zeroed, and the signature test below then refuses it.
    if (image.bytes.size() >= sizeof dos)
        std::memcpy(&dos, image.bytes.data(), sizeof dos);
    const size_t ntAt = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || ntAt + sizeof image.nt > image.bytes.size()) {
        image.problem = what + " is not a PE file";
        return image;
    }
    std::memcpy(&image.nt, image.bytes.data() + ntAt, sizeof image.nt);
    // The section table starts after the optional header, whose length is the one the file states,
    // not the size of the structure.
    const size_t sectionsAt = ntAt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              image.nt.FileHeader.SizeOfOptionalHeader;
    image.sections.resize(image.nt.FileHeader.NumberOfSections);
    const size_t sectionBytes = image.sections.size() * sizeof(IMAGE_SECTION_HEADER);
    if (sectionsAt + sectionBytes > image.bytes.size()) {
        image.problem = what + ": truncated section table";
        return image;
    }
    std::memcpy(image.sections.data(), image.bytes.data() + sectionsAt, sectionBytes);
    // Checked last, so the headers are already filled in when this problem is set; callers look at
    // `problem` first.
    if (image.nt.Signature != IMAGE_NT_SIGNATURE ||
        image.nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        image.problem = what + " is not a PE32+ file";
    return image;
}

} // namespace testkit

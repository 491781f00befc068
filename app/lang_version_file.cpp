#include "lang_version_file.h"

// Every offset below is checked in 64 bits before anything is read, so no
// sum of file values can wrap.

namespace {

uint16_t read16(const uint8_t* bytes, uint64_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t read32(const uint8_t* bytes, uint64_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// PE layout: offsets into the headers and their records.
constexpr uint64_t dosHeaderSize = 64;
constexpr uint64_t newHeaderField = 0x3C; // file offset of the PE signature
constexpr uint64_t fileHeaderSize = 24;   // signature and file header
constexpr uint64_t sectionRecordSize = 40;
constexpr uint64_t sizeOfHeadersField = 60; // in the optional header, both forms
constexpr uint16_t pe32Magic = 0x10B;
constexpr uint16_t pe32PlusMagic = 0x20B;
constexpr uint32_t resourceDirectoryIndex = 2;

// Resource tree: a directory of 16 bytes and its entries of 8, data entries
// of 16; the high bit of an entry's offset says it leads to a directory.
constexpr uint64_t directorySize = 16;
constexpr uint64_t entrySize = 8;
constexpr uint64_t dataEntrySize = 16;
constexpr uint32_t highBit = 0x80000000u;
constexpr uint32_t versionType = 16; // RT_VERSION
constexpr uint32_t versionName = 1;  // VS_VERSION_INFO

// Version blocks: nodes of a length, a value length and a type word, a
// NUL-terminated UTF-16 key, the value and the children, each on a 4-byte
// boundary of the block.  Real blocks are four levels deep.
constexpr uint64_t nodeHeaderSize = 6;
constexpr int deepestNode = 16;

uint64_t align4(uint64_t offset) {
    return (offset + 3) & ~static_cast<uint64_t>(3);
}

} // namespace

bool lngLocateResources(const uint8_t* head, size_t headSize, uint64_t fileSize,
                        LngResourceSection* section) {
    if (headSize > fileSize)
        headSize = static_cast<size_t>(fileSize);
    if (headSize < dosHeaderSize || head[0] != 'M' || head[1] != 'Z')
        return false;
    const uint64_t nt = read32(head, newHeaderField);
    if (nt + fileHeaderSize > headSize)
        return false;
    if (head[nt] != 'P' || head[nt + 1] != 'E' || head[nt + 2] != 0 || head[nt + 3] != 0)
        return false;
    const uint16_t sectionCount = read16(head, nt + 6);
    const uint16_t optionalSize = read16(head, nt + 20);
    const uint64_t optional = nt + fileHeaderSize;
    if (optional + optionalSize > headSize || optionalSize < 2)
        return false;

    uint64_t countField = 0;
    uint64_t directories = 0;
    const uint16_t magic = read16(head, optional);
    if (magic == pe32Magic) {
        countField = 92;
        directories = 96;
    } else if (magic == pe32PlusMagic) {
        countField = 108;
        directories = 112;
    } else {
        return false;
    }
    const uint64_t resourceField = directories + resourceDirectoryIndex * 8;
    if (optionalSize < resourceField + 8 || read32(head, optional + countField) <= 2)
        return false;
    const uint32_t headersSize = read32(head, optional + sizeOfHeadersField);
    const uint32_t directoryRva = read32(head, optional + resourceField);
    if (directoryRva == 0 || directoryRva < headersSize)
        return false;

    const uint64_t table = optional + optionalSize;
    if (sectionCount == 0 || table + sectionCount * sectionRecordSize > headSize)
        return false;
    // Sections in ascending, disjoint order, none over the headers: so the
    // platform finds the same section for an address whether it maps the
    // file as an image or as data.
    uint64_t previousEnd = headersSize;
    bool found = false;
    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint64_t record = table + i * sectionRecordSize;
        const uint32_t virtualSize = read32(head, record + 8);
        const uint32_t address = read32(head, record + 12);
        const uint32_t rawSize = read32(head, record + 16);
        const uint32_t rawOffset = read32(head, record + 20);
        if (address < previousEnd)
            return false;
        previousEnd =
            static_cast<uint64_t>(address) + (virtualSize > rawSize ? virtualSize : rawSize);
        if (found || directoryRva < address || directoryRva - address >= rawSize)
            continue;
        // The bytes both views share: the raw data, no further than the
        // section's size in memory, and no further than the file.
        uint64_t usable = rawSize;
        if (virtualSize != 0 && virtualSize < usable)
            usable = virtualSize;
        if (rawOffset >= fileSize)
            return false;
        if (rawOffset + usable > fileSize)
            usable = fileSize - rawOffset;
        if (directoryRva - address >= usable)
            return false;
        section->fileOffset = rawOffset;
        section->size = static_cast<uint32_t>(usable);
        section->virtualAddress = address;
        section->directoryRva = directoryRva;
        found = true;
    }
    return found;
}

namespace {

// One resource directory of the section: its entries, all inside it.
struct Directory {
    uint64_t entries = 0; // offset of the first entry
    uint32_t named = 0;   // named entries come first
    uint32_t count = 0;   // named and numbered
};

class ResourceTree {
  public:
    ResourceTree(const uint8_t* bytes, uint64_t size, uint64_t root, uint32_t base)
        : bytes_(bytes), size_(size), root_(root), base_(base) {}

    bool directory(uint64_t offset, Directory* out) const {
        if (offset + directorySize > size_)
            return false;
        out->named = read16(bytes_, offset + 12);
        out->count = out->named + read16(bytes_, offset + 14);
        out->entries = offset + directorySize;
        return out->entries + out->count * entrySize <= size_;
    }

    // The entry `index` of `dir`: its name word and where it leads.
    uint32_t name(const Directory& dir, uint32_t index) const {
        return read32(bytes_, dir.entries + index * entrySize);
    }
    uint32_t target(const Directory& dir, uint32_t index) const {
        return read32(bytes_, dir.entries + index * entrySize + 4);
    }
    bool numbered(const Directory& dir, uint32_t index, uint32_t id) const {
        return index >= dir.named && name(dir, index) == id;
    }

    // The directory an entry leads to, which must be one.
    bool subdirectory(uint32_t target, Directory* out) const {
        return (target & highBit) != 0 && directory(root_ + (target & ~highBit), out);
    }

    // The bytes a data entry names, which must lie in the section.
    bool data(uint32_t target, uint64_t* offset, uint64_t* length) const {
        if ((target & highBit) != 0)
            return false;
        const uint64_t entry = root_ + target;
        if (entry + dataEntrySize > size_)
            return false;
        const uint32_t address = read32(bytes_, entry);
        *length = read32(bytes_, entry + 4);
        if (address < base_)
            return false;
        *offset = address - base_;
        return *offset + *length <= size_;
    }

  private:
    const uint8_t* bytes_;
    uint64_t size_;
    uint64_t root_; // the root directory's offset in the section
    uint32_t base_; // the section's address in the image
};

enum class Node { Bad, Whole, Last };

// A version block of `size` bytes, walked node by node as the platform's
// value lookup walks it.
class VersionBlock {
  public:
    VersionBlock(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}

    bool whole() const {
        if (size_ < nodeHeaderSize)
            return false;
        const uint16_t length = read16(bytes_, 0);
        // The type word of a 32-bit block is 0 or 1; a 16-bit block has
        // text there, and the platform then reads the block another way.
        if (length < nodeHeaderSize || length > size_ || read16(bytes_, 4) > 1)
            return false;
        return node(0, length, 0) == Node::Whole;
    }

    // The first translation pair's language: the value of
    // \VarFileInfo\Translation, when it holds at least one pair.
    bool language(uint16_t* language) const {
        const uint64_t files = child(0, u"VarFileInfo");
        if (files == noNode)
            return false;
        const uint64_t translation = child(files, u"Translation");
        if (translation == noNode || read16(bytes_, translation + 2) < 4)
            return false;
        const uint64_t value = valueOf(translation);
        if (value + 4 > translation + read16(bytes_, translation))
            return false;
        *language = read16(bytes_, value);
        return true;
    }

  private:
    static constexpr uint64_t noNode = ~static_cast<uint64_t>(0);

    // The offset just past the node's key and its NUL, or 0 when the key
    // does not end before `end`.
    uint64_t keyEnd(uint64_t node, uint64_t end) const {
        for (uint64_t at = node + nodeHeaderSize; at + 2 <= end; at += 2) {
            if (read16(bytes_, at) == 0)
                return at + 2;
        }
        return 0;
    }

    uint64_t valueOf(uint64_t node) const { return align4(keyEnd(node, size_)); }

    uint64_t firstChild(uint64_t node) const {
        const uint64_t units = read16(bytes_, node + 4) != 0 ? 2 : 1;
        return align4(valueOf(node) + read16(bytes_, node + 2) * units);
    }

    // Checks the node at `at` inside a parent that ends at `parentEnd`, and
    // its children.  A node of length 0 ends its parent's list.
    Node node(uint64_t at, uint64_t parentEnd, int depth) const {
        if (depth > deepestNode || at + nodeHeaderSize > parentEnd)
            return Node::Bad;
        const uint16_t length = read16(bytes_, at);
        const uint64_t end = length == 0 ? parentEnd : at + length;
        if (end > parentEnd || keyEnd(at, end) == 0)
            return Node::Bad;
        if (length == 0)
            return Node::Last;
        for (uint64_t next = firstChild(at); next < end;) {
            const Node result = node(next, end, depth + 1);
            if (result == Node::Bad)
                return Node::Bad;
            if (result == Node::Last)
                break;
            next = align4(next + read16(bytes_, next));
        }
        return Node::Whole;
    }

    // The first child of a checked node whose key is `key`, ignoring the
    // case of ASCII letters; noNode for none.
    uint64_t child(uint64_t parent, const char16_t* key) const {
        const uint64_t end = parent + read16(bytes_, parent);
        for (uint64_t next = firstChild(parent); next < end;) {
            const uint16_t length = read16(bytes_, next);
            if (sameKey(next + nodeHeaderSize, key))
                return next;
            if (length == 0)
                break;
            next = align4(next + length);
        }
        return noNode;
    }

    // The key at `at` (checked to end inside the block) against `key`.
    bool sameKey(uint64_t at, const char16_t* key) const {
        for (;; at += 2, ++key) {
            const uint16_t unit = read16(bytes_, at);
            if (fold(unit) != fold(*key))
                return false;
            if (unit == 0)
                return true;
        }
    }

    static uint16_t fold(uint16_t unit) {
        return unit >= 'A' && unit <= 'Z' ? static_cast<uint16_t>(unit + ('a' - 'A')) : unit;
    }

    const uint8_t* bytes_;
    uint64_t size_;
};

} // namespace

bool lngCheckVersionResource(const uint8_t* bytes, size_t size, const LngResourceSection& section,
                             uint16_t* language) {
    if (section.directoryRva < section.virtualAddress)
        return false;
    const uint64_t root = section.directoryRva - section.virtualAddress;
    const ResourceTree tree(bytes, size, root, section.virtualAddress);
    Directory types;
    if (!tree.directory(root, &types))
        return false;

    // Every version resource the platform's lookup may pick, in any of its
    // languages, must be whole; one with a translation makes it a pack.
    bool translated = false;
    bool any = false;
    for (uint32_t t = 0; t < types.count; ++t) {
        if (!tree.numbered(types, t, versionType))
            continue;
        Directory names;
        if (!tree.subdirectory(tree.target(types, t), &names))
            return false;
        for (uint32_t n = 0; n < names.count; ++n) {
            if (!tree.numbered(names, n, versionName))
                continue;
            Directory languages;
            if (!tree.subdirectory(tree.target(names, n), &languages))
                return false;
            for (uint32_t l = 0; l < languages.count; ++l) {
                uint64_t offset = 0;
                uint64_t length = 0;
                if (!tree.data(tree.target(languages, l), &offset, &length))
                    return false;
                const VersionBlock block(bytes + offset, length);
                if (!block.whole())
                    return false;
                any = true;
                if (!translated)
                    translated = block.language(language);
            }
        }
    }
    return any && translated;
}

#include "lang_version_file.h"

// Every offset below is checked in 64 bits before anything is read, so no
// sum of file values can wrap.

namespace {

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
// boundary of the block.
constexpr uint64_t nodeHeaderSize = 6;

uint64_t align4(uint64_t offset) {
    return (offset + 3) & ~static_cast<uint64_t>(3);
}

// The caller's reader, giving 0 for what cannot be read.  The first failed
// read fails the check: nothing is read after it, and the check's answer is
// taken only when nothing failed.
class File {
  public:
    explicit File(const LngFileReader& reader) : reader_(reader) {}

    uint16_t read16(uint64_t at) {
        uint8_t bytes[2] = {};
        get(at, bytes, sizeof bytes);
        return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    uint32_t read32(uint64_t at) {
        uint8_t bytes[4] = {};
        get(at, bytes, sizeof bytes);
        return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
    bool failed() const { return failed_; }

  private:
    void get(uint64_t at, uint8_t* out, uint32_t size) {
        if (!failed_ && !reader_.read(reader_.context, at, out, size))
            failed_ = true;
    }

    const LngFileReader& reader_;
    bool failed_ = false;
};

// Where the resource section lies: in the file and in the image.
struct Section {
    uint64_t fileOffset = 0;     // where its bytes start in the file
    uint64_t size = 0;           // its bytes that both views of the file share
    uint32_t virtualAddress = 0; // its address in the image
    uint64_t root = 0;           // the resource directory's offset in it
};

// The section that holds the resource directory, from the file's headers.
bool locate(File& file, uint64_t fileSize, Section* section) {
    if (fileSize < dosHeaderSize || file.read16(0) != ('M' | ('Z' << 8)))
        return false;
    const uint64_t nt = file.read32(newHeaderField);
    if (nt + fileHeaderSize > lngVersionHeadSize || file.read32(nt) != 0x4550) // "PE\0\0"
        return false;
    const uint16_t sectionCount = file.read16(nt + 6);
    const uint16_t optionalSize = file.read16(nt + 20);
    const uint64_t optional = nt + fileHeaderSize;
    if (optional + optionalSize > lngVersionHeadSize || optionalSize < 2)
        return false;

    uint64_t countField = 0;
    uint64_t directories = 0;
    const uint16_t magic = file.read16(optional);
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
    if (optionalSize < resourceField + 8 || file.read32(optional + countField) <= 2)
        return false;
    const uint32_t headersSize = file.read32(optional + sizeOfHeadersField);
    const uint32_t directoryRva = file.read32(optional + resourceField);
    if (directoryRva == 0 || directoryRva < headersSize)
        return false;

    const uint64_t table = optional + optionalSize;
    if (sectionCount == 0 || table + sectionCount * sectionRecordSize > lngVersionHeadSize)
        return false;
    // Sections in ascending, disjoint order, none over the headers: so the
    // platform finds the same section for an address whether it maps the
    // file as an image or as data.  One may start where the last one ends.
    uint64_t previousEnd = headersSize;
    bool found = false;
    for (uint64_t i = 0; i < sectionCount && !file.failed(); ++i) {
        const uint64_t record = table + i * sectionRecordSize;
        const uint32_t virtualSize = file.read32(record + 8);
        const uint32_t address = file.read32(record + 12);
        const uint32_t rawSize = file.read32(record + 16);
        const uint32_t rawOffset = file.read32(record + 20);
        if (address < previousEnd)
            return false;
        previousEnd =
            static_cast<uint64_t>(address) + (virtualSize > rawSize ? virtualSize : rawSize);
        if (found || directoryRva < address || directoryRva - address >= rawSize)
            continue;
        // The bytes both views share: the raw data, no further than the
        // section's size in memory (an image has zeros past it), and no
        // further than the file.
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
        section->size = usable;
        section->virtualAddress = address;
        section->root = directoryRva - address;
        found = true;
    }
    return found && !file.failed();
}

// One resource directory of the section: its entries, all inside it.
struct Directory {
    uint64_t entries = 0; // offset of the first entry in the section
    uint32_t named = 0;   // named entries come first
    uint32_t count = 0;   // named and numbered
};

class ResourceTree {
  public:
    ResourceTree(File& file, const Section& section) : file_(file), section_(section) {}

    bool root(Directory* out) const { return directory(section_.root, out); }

    // The entry `index` of `dir`: its name word and where it leads.
    uint32_t name(const Directory& dir, uint32_t index) const {
        return file_.read32(at(dir.entries + index * entrySize));
    }
    uint32_t target(const Directory& dir, uint32_t index) const {
        return file_.read32(at(dir.entries + index * entrySize + 4));
    }
    bool numbered(const Directory& dir, uint32_t index, uint32_t id) const {
        return index >= dir.named && name(dir, index) == id;
    }

    // The directory an entry leads to, which must be one.
    bool subdirectory(uint32_t target, Directory* out) const {
        return (target & highBit) != 0 && directory(section_.root + (target & ~highBit), out);
    }

    // The bytes a data entry names, which must lie in the section: their
    // file offset and length.
    bool data(uint32_t target, uint64_t* offset, uint64_t* length) const {
        if ((target & highBit) != 0)
            return false;
        const uint64_t entry = section_.root + target;
        if (entry + dataEntrySize > section_.size)
            return false;
        const uint32_t address = file_.read32(at(entry));
        *length = file_.read32(at(entry + 4));
        if (address < section_.virtualAddress)
            return false;
        const uint64_t inSection = address - section_.virtualAddress;
        *offset = at(inSection);
        return inSection + *length <= section_.size;
    }

  private:
    uint64_t at(uint64_t inSection) const { return section_.fileOffset + inSection; }

    bool directory(uint64_t offset, Directory* out) const {
        if (offset + directorySize > section_.size)
            return false;
        out->named = file_.read16(at(offset + 12));
        out->count = out->named + file_.read16(at(offset + 14));
        out->entries = offset + directorySize;
        return out->entries + out->count * entrySize <= section_.size;
    }

    File& file_;
    const Section& section_;
};

enum class Walk { Bad, None, Found };

// A version block of `size` bytes at `base` in the file, walked as the
// platform's value lookup walks it to \VarFileInfo\Translation (VerQueryValue:
// from a node's children, each child's key compared, ignoring case, and the
// next child found by the child's length, on a 4-byte boundary of the block).
// That walk is all the platform does with the block's nodes: the copy of the
// block stops at the root's length, and no other value is looked up.  So the
// nodes on the path are checked (inside their parent and the block, their
// key ending inside them) and their siblings only stepped over: a sibling's
// header and the key characters compared lie in the block, its length keeps
// it inside its parent.  What lies inside a sibling (the string tables and
// their values, another language's strings) is never read.
class VersionBlock {
  public:
    VersionBlock(File& file, uint64_t base, uint64_t size)
        : file_(file), base_(base), size_(size) {}

    // Found, with the first translation pair's language: the value of
    // \VarFileInfo\Translation, when it holds at least one pair.  None for
    // a block the platform walks safely to no such pair, Bad for one it
    // cannot walk safely.
    Walk language(uint16_t* language) {
        if (size_ < nodeHeaderSize)
            return Walk::Bad;
        const uint16_t length = read16(0);
        // The type word of a 32-bit block is 0 or 1; a 16-bit block has
        // text there, and the platform then reads the block another way.
        if (length < nodeHeaderSize || length > size_ || read16(4) > 1)
            return Walk::Bad;
        end_ = length;
        uint64_t files = 0;
        uint64_t translation = 0;
        Walk walk = child(0, length, u"VarFileInfo", &files);
        if (walk == Walk::Found)
            walk = child(files, nodeEnd(files), u"Translation", &translation);
        if (walk != Walk::Found)
            return walk;
        const uint64_t value = valueOf(translation);
        if (read16(translation + 2) < 4 || value + 4 > nodeEnd(translation))
            return Walk::None;
        *language = read16(value);
        return file_.failed() ? Walk::Bad : Walk::Found;
    }

  private:
    uint16_t read16(uint64_t at) { return file_.read16(base_ + at); }

    uint64_t nodeEnd(uint64_t node) { return node + read16(node); }

    // The offset just past the node's key and its NUL, or 0 when the key
    // does not end inside the node.
    uint64_t keyEnd(uint64_t node) {
        const uint64_t end = nodeEnd(node);
        for (uint64_t at = node + nodeHeaderSize; at + 2 <= end && !file_.failed(); at += 2) {
            if (read16(at) == 0)
                return at + 2;
        }
        return 0;
    }

    uint64_t valueOf(uint64_t node) { return align4(keyEnd(node)); }

    // Finds the child of the node at `parent` (checked: its key ends inside
    // it, and it ends at `parentEnd`, inside the block) whose key is `key`.
    Walk child(uint64_t parent, uint64_t parentEnd, const char16_t* key, uint64_t* found) {
        const uint64_t parentKeyEnd = keyEnd(parent);
        if (parentKeyEnd == 0)
            return Walk::Bad;
        const uint64_t value = align4(parentKeyEnd);
        const uint64_t units = read16(parent + 4) != 0 ? 2 : 1;
        for (uint64_t next = align4(value + read16(parent + 2) * units); next < parentEnd;
             next = align4(next + read16(next))) {
            if (next + nodeHeaderSize > parentEnd || file_.failed())
                return Walk::Bad;
            const uint16_t length = read16(next);
            if (next + length > parentEnd)
                return Walk::Bad;
            const Walk same = sameKey(next + nodeHeaderSize, key);
            if (same == Walk::Bad)
                return Walk::Bad;
            if (same == Walk::Found) {
                *found = next;
                return keyEnd(next) != 0 ? Walk::Found : Walk::Bad;
            }
            // The platform stops at a child of length 0.
            if (length == 0)
                return Walk::None;
        }
        return Walk::None;
    }

    // The key at `at` against `key`, ignoring the case of ASCII letters, as
    // far as the platform compares it: to the first difference or to the
    // NUL after `key`'s last character.  Bad when that runs out of the block.
    Walk sameKey(uint64_t at, const char16_t* key) {
        for (;; at += 2, ++key) {
            if (at + 2 > end_)
                return Walk::Bad;
            const uint16_t unit = read16(at);
            if (fold(unit) != fold(*key))
                return Walk::None;
            if (unit == 0)
                return Walk::Found;
        }
    }

    static uint16_t fold(uint16_t unit) {
        return unit >= 'A' && unit <= 'Z' ? static_cast<uint16_t>(unit + ('a' - 'A')) : unit;
    }

    File& file_;
    uint64_t base_;    // the block's offset in the file
    uint64_t size_;    // its bytes, as its data entry gives them
    uint64_t end_ = 0; // the root node's length: the block the platform walks
};

} // namespace

bool lngCheckVersionFile(const LngFileReader& reader, uint64_t fileSize, uint16_t* language) {
    File file(reader);
    Section section;
    if (!locate(file, fileSize, &section))
        return false;
    const ResourceTree tree(file, section);
    Directory types;
    if (!tree.root(&types))
        return false;

    // The lookup takes the version resource of a language that depends on
    // the user's and the system's languages (the first one, when none is
    // theirs), so every language's is one it may pick: each must lie in
    // the section and be walked safely, and one with a translation makes
    // the file a pack.
    bool translated = false;
    for (uint32_t t = 0; t < types.count && !file.failed(); ++t) {
        if (!tree.numbered(types, t, versionType))
            continue;
        Directory names;
        if (!tree.subdirectory(tree.target(types, t), &names))
            return false;
        for (uint32_t n = 0; n < names.count && !file.failed(); ++n) {
            if (!tree.numbered(names, n, versionName))
                continue;
            Directory languages;
            if (!tree.subdirectory(tree.target(names, n), &languages))
                return false;
            for (uint32_t l = 0; l < languages.count && !file.failed(); ++l) {
                uint64_t offset = 0;
                uint64_t length = 0;
                if (!tree.data(tree.target(languages, l), &offset, &length))
                    return false;
                uint16_t found = 0;
                VersionBlock block(file, offset, length);
                const Walk walk = block.language(&found);
                if (walk == Walk::Bad)
                    return false;
                if (walk == Walk::Found && !translated) {
                    *language = found;
                    translated = true;
                }
            }
        }
    }
    return translated && !file.failed();
}

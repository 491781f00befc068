// Damaged packs (a bad download, a disk error): copies of the German fixture
// pack with random bytes or words in its resources, random bytes in its
// headers, or cut short, beside a good French pack.  Whatever the damage,
// the run goes on: /res:fra stores FRA, exit 0, no window.  Each mutation is
// made from its seed alone, so a failure names the seed that shows it.
// The check that decides which files the platform may read is also fed the
// fixtures themselves and hand-made damage, as a table.
#include "field_check.h"
#include "testkit_files.h"

#include "lang_version_file.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

namespace {

using testkit::Installation;

// The test's own reading of a PE file: where the section named `name` has
// its bytes.  Enough for the fixtures, which it was made from.
bool sectionBytes(const std::string& file, const char* name, size_t* offset, size_t* size) {
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(file[at]) |
                                   (static_cast<uint8_t>(file[at + 1]) << 8));
    };
    const auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (file.size() < 64)
        return false;
    const size_t nt = u32(0x3C);
    const size_t count = u16(nt + 6);
    const size_t table = nt + 24 + u16(nt + 20);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = table + i * 40;
        if (record + 40 > file.size())
            return false;
        if (strncmp(file.data() + record, name, 8) == 0) {
            *size = u32(record + 16);
            *offset = u32(record + 20);
            return *offset + *size <= file.size();
        }
    }
    return false;
}

// A small generator whose sequence is fixed by its seed (splitmix64).
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t limit) { return static_cast<size_t>(next() % limit); }

  private:
    uint64_t state_;
};

enum class Damage { Bytes, Words, Headers, Cut };

const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::Bytes:
        return "bytes";
    case Damage::Words:
        return "words";
    case Damage::Headers:
        return "headers";
    case Damage::Cut:
        return "cut";
    }
    return "?";
}

// Values that offsets and lengths meet at their edges.
const uint32_t edgeWords[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000, 0x1000};

std::string damaged(const std::string& pack, Damage damage, uint64_t seed) {
    Random random(seed * 4 + static_cast<uint64_t>(damage));
    std::string bytes = pack;
    size_t offset = 0;
    size_t size = 0;
    if (!sectionBytes(pack, ".rsrc", &offset, &size) || size < 8)
        return std::string();
    switch (damage) {
    case Damage::Bytes:
        for (size_t n = 1 + random.below(4); n > 0; --n)
            bytes[offset + random.below(size)] = static_cast<char>(random.next());
        break;
    case Damage::Words:
        for (size_t n = 1 + random.below(3); n > 0; --n) {
            const size_t at = offset + random.below(size / 4) * 4;
            uint32_t word = random.below(2) == 0
                                ? edgeWords[random.below(sizeof edgeWords / sizeof edgeWords[0])]
                                : static_cast<uint32_t>(random.next());
            memcpy(&bytes[at], &word, sizeof word);
        }
        break;
    case Damage::Headers:
        for (size_t n = 1 + random.below(3); n > 0; --n)
            bytes[random.below(offset)] = static_cast<char>(random.next());
        break;
    case Damage::Cut:
        bytes.resize(random.below(pack.size()));
        break;
    }
    return bytes;
}

struct DamageRow {
    testkit::RowName name;
    Damage damage;
    uint64_t firstSeed;
};

std::ostream& operator<<(std::ostream& out, const DamageRow& row) {
    return out << row.name;
}

constexpr uint64_t seedsPerRow = 30;

std::vector<DamageRow> damageRows() {
    const struct {
        Damage damage;
        int rows;
    } kinds[] = {{Damage::Bytes, 20}, {Damage::Words, 10}, {Damage::Headers, 4}, {Damage::Cut, 4}};
    std::vector<DamageRow> rows;
    for (const auto& kind : kinds) {
        for (int i = 0; i < kind.rows; ++i) {
            const uint64_t first = static_cast<uint64_t>(i) * seedsPerRow;
            rows.push_back({std::string(damageName(kind.damage)) + "_seeds_" +
                                std::to_string(first) + "_to_" +
                                std::to_string(first + seedsPerRow - 1),
                            kind.damage, first});
        }
    }
    return rows;
}

class CorruptPack : public ::testing::TestWithParam<DamageRow> {};

TEST_P(CorruptPack, DropsOnlyItself) {
    const DamageRow& row = GetParam();
    const testkit::RowScope scope(row);
    const std::string pack = testkit::readFile(testkit::fixturePath("de"));
    ASSERT_FALSE(pack.empty()) << "cannot read the fixture " << testkit::fixturePath("de");
    Installation installation;
    installation.key();
    installation.files("X.FRA=fr");
    for (uint64_t seed = row.firstSeed; seed < row.firstSeed + seedsPerRow; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (" + damageName(row.damage) + ")");
        const std::string bytes = damaged(pack, row.damage, seed);
        ASSERT_TRUE(row.damage == Damage::Cut || bytes.size() == pack.size())
            << "the fixture has no resource section";
        installation.file("X.DEU", bytes);
        installation.stored("DEU");
        field::checkStarted(testkit::stores("FRA"), installation, " /res:fra",
                            field::plainStart(installation));
        if (HasFailure())
            break; // the first seed that shows it is enough
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, CorruptPack, ::testing::ValuesIn(damageRows()),
                         testkit::NameRows());

// Packs laid out otherwise than the fixtures, which the check must pass as
// the platform does: a 32-bit image, and one whose resources lie beyond the
// first 64 KiB.
void put16(std::string& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& bytes, size_t at, uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// The fixture's resource section in a 32-bit image of its own, at the same
// address, so that the resource entries stay as they are.
std::string image32(const std::string& pack) {
    size_t offset = 0;
    size_t size = 0;
    if (!sectionBytes(pack, ".rsrc", &offset, &size))
        return std::string();
    const uint32_t address = 0x4000; // the fixture's, which its entries name
    const size_t headers = 0x200;
    std::string bytes(headers, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put32(bytes, 0x3C, 0x40);
    bytes.replace(0x40, 4, std::string("PE\0\0", 4));
    put16(bytes, 0x44, 0x14C); // i386
    put16(bytes, 0x46, 1);     // one section
    put16(bytes, 0x54, 224);   // the 32-bit optional header
    put16(bytes, 0x56, 0x2102);
    const size_t optional = 0x58;
    put16(bytes, optional, 0x10B);
    put32(bytes, optional + 28, 0x10000000); // image base
    put32(bytes, optional + 32, 0x1000);     // section alignment
    put32(bytes, optional + 36, 0x200);      // file alignment
    put16(bytes, optional + 48, 4);          // subsystem version
    put32(bytes, optional + 56, address + 0x1000);
    put32(bytes, optional + 60, static_cast<uint32_t>(headers));
    put16(bytes, optional + 68, 2);
    put32(bytes, optional + 92, 16);
    put32(bytes, optional + 96 + 2 * 8, address);
    put32(bytes, optional + 96 + 2 * 8 + 4, static_cast<uint32_t>(size));
    const size_t section = optional + 224;
    bytes.replace(section, 5, ".rsrc");
    put32(bytes, section + 8, static_cast<uint32_t>(size));
    put32(bytes, section + 12, address);
    put32(bytes, section + 16, static_cast<uint32_t>(size));
    put32(bytes, section + 20, static_cast<uint32_t>(headers));
    put32(bytes, section + 36, 0x40000040);
    return bytes + pack.substr(offset, size);
}

// The fixture with 64 KiB more before its resource section, the last one.
std::string movedFar(const std::string& pack) {
    size_t offset = 0;
    size_t size = 0;
    if (!sectionBytes(pack, ".rsrc", &offset, &size) || offset + size != pack.size())
        return std::string();
    std::string bytes = pack.substr(0, offset) + std::string(0x10000, '\0') + pack.substr(offset);
    const size_t nt = static_cast<uint8_t>(pack[0x3C]) | (static_cast<uint8_t>(pack[0x3D]) << 8);
    const size_t count = static_cast<uint8_t>(pack[nt + 6]);
    const size_t table =
        nt + 24 +
        (static_cast<uint8_t>(pack[nt + 20]) | (static_cast<uint8_t>(pack[nt + 21]) << 8));
    for (size_t i = 0; i < count; ++i) {
        if (strncmp(pack.data() + table + i * 40, ".rsrc", 8) == 0)
            put32(bytes, table + i * 40 + 20, static_cast<uint32_t>(offset + 0x10000));
    }
    return bytes;
}

struct LayoutRow {
    testkit::RowName name;
    std::string (*make)(const std::string& pack);
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
    return out << row.name;
}

const LayoutRow layoutRows[] = {{"image_32_bit", image32}, {"resources_past_64k", movedFar}};

class OtherLayout : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(OtherLayout, IsAPack) {
    const LayoutRow& row = GetParam();
    const testkit::RowScope scope(row);
    const std::string bytes = row.make(testkit::readFile(testkit::fixturePath("de")));
    ASSERT_FALSE(bytes.empty()) << "cannot lay out the pack from the fixture";
    Installation installation;
    installation.key();
    installation.files("X.FRA=fr");
    installation.file("X.DEU", bytes);
    installation.stored("FRA");
    field::checkStarted(testkit::stores("DEU"), installation, " /res:deu",
                        field::plainStart(installation));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OtherLayout, ::testing::ValuesIn(layoutRows),
                         testkit::NameRows());

// The check itself on whole fixtures and on damage made by hand.
struct CheckRow {
    testkit::RowName name;
    const char* fixture;
    size_t cutTo;       // 0: whole
    size_t patchAt;     // in the resource section; ~0: nothing patched
    uint32_t patchWord; // written there
    bool passes;
    uint16_t language; // when it passes
};

std::ostream& operator<<(std::ostream& out, const CheckRow& row) {
    return out << row.name;
}

constexpr size_t noPatch = ~static_cast<size_t>(0);

const CheckRow checkRows[] = {
    {"german", "de", 0, noPatch, 0, true, 0x0407},
    {"czech", "cs", 0, noPatch, 0, true, 0x0405},
    {"pair_first", "pair", 0, noPatch, 0, true, 0x040C},
    {"no_translation", "nolang", 0, noPatch, 0, false, 0},
    {"translation_short", "short", 0, noPatch, 0, false, 0},
    {"cut_in_headers", "de", 200, noPatch, 0, false, 0},
    {"cut_in_resources", "de", 0xA80, noPatch, 0, false, 0},
    // The root directory's count of numbered entries made huge.
    {"root_entries_outside", "de", 0, 12, 0xFFFF0000, false, 0},
    // The first root entry's target sent far outside the section.
    {"type_entry_outside", "de", 0, 20, 0x8FFFFFF0, false, 0},
};

class VersionCheck : public ::testing::TestWithParam<CheckRow> {};

TEST_P(VersionCheck, Fixtures) {
    const CheckRow& row = GetParam();
    const testkit::RowScope scope(row);
    std::string file = testkit::readFile(testkit::fixturePath(row.fixture));
    ASSERT_FALSE(file.empty()) << "cannot read the fixture " << row.fixture;
    size_t offset = 0;
    size_t size = 0;
    ASSERT_TRUE(sectionBytes(file, ".rsrc", &offset, &size));
    if (row.patchAt != noPatch)
        memcpy(&file[offset + row.patchAt], &row.patchWord, sizeof row.patchWord);
    if (row.cutTo != 0)
        file.resize(row.cutTo);

    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
    LngResourceSection section = {};
    bool passes = lngLocateResources(bytes, file.size(), file.size(), &section);
    uint16_t language = 0;
    if (passes) {
        const std::string part = file.substr(static_cast<size_t>(section.fileOffset), section.size);
        passes = lngCheckVersionResource(reinterpret_cast<const uint8_t*>(part.data()), part.size(),
                                         section, &language);
    }
    EXPECT_EQ(passes, row.passes);
    if (row.passes) {
        EXPECT_EQ(language, row.language);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VersionCheck, ::testing::ValuesIn(checkRows),
                         testkit::NameRows());

} // namespace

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
    {"cut_in_resources", "de", 0x500, noPatch, 0, false, 0},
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

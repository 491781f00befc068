// Which directory entries are named as a pack is: the rule the guide-file
// choice and the catalogue share.
#include "lang_pack_name.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

using testkit::operator<<;

// Each row becomes a WIN32_FIND_DATAA filled in by hand, so lngIsPackEntry is tried on names and
// attributes without any file on disk. The name is a std::string because the longest ones are
// built from a count.
struct NameRow {
    testkit::RowName name;
    std::string fileName;
    DWORD attributes;
    bool pack;
};

// The length limit counts the dot: 254 letters after it make a code of 255 and pass, one more
// makes 256 and fails.
const NameRow nameRows[] = {
    {"pack", "X.DEU", FILE_ATTRIBUTE_NORMAL, true},
    {"one_character_code", "X.d", FILE_ATTRIBUTE_ARCHIVE, true},
    {"read_only_pack", "X.CSY", FILE_ATTRIBUTE_READONLY, true},
    {"guide_file", "X.lng", FILE_ATTRIBUTE_NORMAL, false},
    {"guide_file_upper_case", "X.LnG", FILE_ATTRIBUTE_NORMAL, false},
    {"guide_name_longer", "X.lngbak", FILE_ATTRIBUTE_NORMAL, true},
    {"folder_named_like_a_pack", "X.DEU", FILE_ATTRIBUTE_DIRECTORY, false},
    {"no_extension", "X", FILE_ATTRIBUTE_NORMAL, false},
    {"code_of_255", "X." + std::string(254, 'e'), FILE_ATTRIBUTE_NORMAL, true},
    {"code_of_256", "X." + std::string(255, 'e'), FILE_ATTRIBUTE_NORMAL, false},
    {"last_dot_counts", "X.DEU.lng", FILE_ATTRIBUTE_NORMAL, false},
};

class PackName : public testing::TestWithParam<NameRow> {};

TEST_P(PackName, IsJudgedByNameAndKind) {
    const NameRow& row = GetParam();
    const testkit::RowScope scope(row);
    WIN32_FIND_DATAA entry = {};
    entry.dwFileAttributes = row.attributes;
    // Strictly less leaves room for the NUL copied below. The longest name here has 257
    // characters, and cFileName holds MAX_PATH, 260.
    ASSERT_LT(row.fileName.size(), sizeof entry.cFileName);
    memcpy(entry.cFileName, row.fileName.c_str(), row.fileName.size() + 1);
    EXPECT_EQ(lngIsPackEntry(entry, lngSingleByteRule()), row.pack);
}

INSTANTIATE_TEST_SUITE_P(Entries, PackName, testing::ValuesIn(nameRows), testkit::NameRows());

} // namespace

// Bounded copies and case-blind comparison.
#include "lang_text.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

using testkit::operator<<;

// Compares pairs of texts in both orders with lngCompareNoCase, then checks lngCopyText and
// lngAppendText on a buffer larger than the size they are told, so that a write past the bound
// shows.
struct CompareRow {
    testkit::RowName name;
    const char* a;
    const char* b;
    bool equal;
};

// "[" and "{" differ by 0x20, just as "A" and "a" do, so folding without a check for letters would
// make them equal.
const CompareRow compareRows[] = {
    {"upper_and_lower", "DEU", "deu", true},
    {"mixed_case", "Deu", "dEU", true},
    {"trailing_blank", "deu", "deu ", false},
    {"both_empty", "", "", true},
    {"no_folding_above_7f", "\xC4", "\xE4", false},
    {"bracket_is_not_brace", "[", "{", false},
    {"bak", "bak", "BAK", true},
    {"prefix", "de", "deu", false},
};

class Compare : public testing::TestWithParam<CompareRow> {};

TEST_P(Compare, FoldsOnlyAToZ) {
    const CompareRow& row = GetParam();
    const testkit::RowScope scope(row);
    EXPECT_EQ(lngCompareNoCase(row.a, row.b) == 0, row.equal);
    EXPECT_EQ(lngCompareNoCase(row.b, row.a) == 0, row.equal) << "swapped";
}

INSTANTIATE_TEST_SUITE_P(Pairs, Compare, testing::ValuesIn(compareRows), testkit::NameRows());

TEST(Text, CopyCutsAtTheBuffer) {
    // The calls are told 8; the four bytes beyond keep their '#' unless the bound is broken.
    char buffer[8 + 4];
    memset(buffer, '#', sizeof buffer);
    // The result is the length stored, not that of the source: seven characters and the NUL fill
    // the eight bytes.
    EXPECT_EQ(lngCopyText(buffer, 8, "0123456789"), 7u);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(buffer[8], '#') << "wrote past the bound";
}

TEST(Text, AppendCutsAtTheBuffer) {
    char buffer[8 + 4];
    memset(buffer, '#', sizeof buffer);
    lngCopyText(buffer, 8, "abc");
    EXPECT_TRUE(lngAppendText(buffer, 8, "def"));
    EXPECT_STREQ(buffer, "abcdef");
    // Six characters are in place and one byte is kept for the NUL, so only the "g" fits.
    EXPECT_FALSE(lngAppendText(buffer, 8, "ghi")) << "a cut append reports the cut";
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(lngAppendText(buffer, 8, "x")) << "a full buffer takes nothing";
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#') << "wrote past the bound";
}

} // namespace

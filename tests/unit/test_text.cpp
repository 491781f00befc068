// Bounded copies and case-blind comparison.
#include "lang_text.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

struct CompareRow {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

// Failure messages name the row.
void PrintTo(const CompareRow& row, std::ostream* os) {
    *os << row.name;
}

const CompareRow compareRows[] = {
    {"UpperAndLower", "DEU", "deu", true},
    {"MixedCase", "Deu", "dEU", true},
    {"TrailingBlank", "deu", "deu ", false},
    {"BothEmpty", "", "", true},
    {"NoFoldingAbove7F", "\xC4", "\xE4", false},
    {"BracketIsNotBrace", "[", "{", false},
    {"Bak", "bak", "BAK", true},
    {"Prefix", "de", "deu", false},
};

class Compare : public testing::TestWithParam<CompareRow> {};

TEST_P(Compare, FoldsOnlyAToZ) {
    const CompareRow& row = GetParam();
    EXPECT_EQ(lngCompareNoCase(row.a, row.b) == 0, row.equal) << row.name;
    EXPECT_EQ(lngCompareNoCase(row.b, row.a) == 0, row.equal) << row.name << ", swapped";
}

INSTANTIATE_TEST_SUITE_P(Text, Compare, testing::ValuesIn(compareRows),
                         [](const testing::TestParamInfo<CompareRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(Text, CopyCutsAtTheBuffer) {
    char buffer[8 + 4];
    memset(buffer, '#', sizeof buffer);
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
    EXPECT_FALSE(lngAppendText(buffer, 8, "ghi")) << "a cut append reports the cut";
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(lngAppendText(buffer, 8, "x")) << "a full buffer takes nothing";
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#') << "wrote past the bound";
}

} // namespace

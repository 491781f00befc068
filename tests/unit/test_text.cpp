// Bounded copies and case-blind comparison.
#include "lang_text.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

TEST(Text, CompareFoldsOnlyAToZ) {
    struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"DEU", "deu", true}, {"Deu", "dEU", true},    {"deu", "deu ", false},
        {"", "", true},       {"\xC4", "\xE4", false}, // no folding above 0x7F
        {"[", "{", false},    {"bak", "BAK", true},    {"de", "deu", false},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        EXPECT_EQ(lngCompareNoCase(rows[i].a, rows[i].b) == 0, rows[i].equal) << "row " << i;
        EXPECT_EQ(lngCompareNoCase(rows[i].b, rows[i].a) == 0, rows[i].equal) << "row " << i;
    }
}

TEST(Text, CopyAndAppendCutAtTheBuffer) {
    char buffer[8 + 4];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(lngCopyText(buffer, 8, "0123456789"), 7u);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(buffer[8], '#'); // canary past the bound

    lngCopyText(buffer, 8, "abc");
    EXPECT_TRUE(lngAppendText(buffer, 8, "def"));
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_FALSE(lngAppendText(buffer, 8, "ghi"));
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_FALSE(lngAppendText(buffer, 8, "x"));
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(buffer[8], '#');
}

} // namespace

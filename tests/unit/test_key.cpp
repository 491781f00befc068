// The guide key rule: where a key ends and when it is long enough.
#include "lang_key.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

struct KeyRow {
    const char* name;
    const char* content;
    const char* key;
    bool valid;
};

// Failure messages name the row.
void PrintTo(const KeyRow& row, std::ostream* os) {
    *os << row.name;
}

const char guid[] = "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}";

const KeyRow keyRows[] = {
    {"Guid", guid, guid, true},
    {"GuidThenLineEnd", "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}\r\n", guid, true},
    {"TabEndsIt", "my key is here\tand more", "my key is here", true},
    {"BlankDoesNotEndIt", "with blank and more text", "with blank and more text", true},
    {"Empty", "", "", false},
    {"NineCharacters", "123456789", "123456789", false},
    {"TenCharacters", "1234567890", "1234567890", true},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF{8F3A2B10-1C2D}", "", false},
    {"Utf16EndsAtFirstNul", "{\0008\0F\0", "{", false},
    {"Code7FIsKept", "abcdefghij\177klm", "abcdefghij\177klm", true},
    {"Code80EndsIt", "abcdefghij\x80klm", "abcdefghij", true},
    {"Code1FEndsIt", "abc\037defghijklm", "abc", false},
};

class GuideKey : public testing::TestWithParam<KeyRow> {};

TEST_P(GuideKey, IsCutAndJudged) {
    const KeyRow& row = GetParam();
    char buffer[64];
    memset(buffer, 0, sizeof buffer);
    strncpy(buffer, row.content, sizeof buffer - 1);
    const size_t length = lngCutKey(buffer);
    EXPECT_STREQ(buffer, row.key) << row.name;
    EXPECT_EQ(length, strlen(row.key)) << row.name << ": length";
    EXPECT_EQ(lngIsValidKey(length), row.valid) << row.name << ": valid";
}

INSTANTIATE_TEST_SUITE_P(GuideFile, GuideKey, testing::ValuesIn(keyRows),
                         [](const testing::TestParamInfo<KeyRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

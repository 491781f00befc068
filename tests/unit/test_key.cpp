// The guide key rule: where a key ends and when it is long enough.
#include "lang_key.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

using testkit::operator<<;

// Each row's content goes through lngCutKey, which shortens the text in place and returns the
// length left; lngIsValidKey then judges that length alone. A key can therefore be cut correctly
// and still be too short.
struct KeyRow {
    testkit::RowName name;
    const char* content;
    const char* key;
    bool valid;
};

const char guid[] = "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}";

// Nine and ten characters sit on either side of the shortest valid length. An octal escape takes
// at most three digits, so \0008 is a NUL followed by the character 8, as UTF-16 text would have
// it.
const KeyRow keyRows[] = {
    {"guid", guid, guid, true},
    {"guid_then_line_end", "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}\r\n", guid, true},
    {"tab_ends_it", "my key is here\tand more", "my key is here", true},
    {"blank_does_not_end_it", "with blank and more text", "with blank and more text", true},
    {"empty_guide", "", "", false},
    {"nine_characters", "123456789", "123456789", false},
    {"ten_characters", "1234567890", "1234567890", true},
    {"utf8_byte_order_mark", "\xEF\xBB\xBF{8F3A2B10-1C2D}", "", false},
    {"utf16_ends_at_first_nul", "{\0008\0F\0", "{", false},
    {"code_7f_is_kept", "abcdefghij\177klm", "abcdefghij\177klm", true},
    {"code_80_ends_it", "abcdefghij\x80klm", "abcdefghij", true},
    {"code_1f_ends_it", "abc\037defghijklm", "abc", false},
};

class GuideKey : public testing::TestWithParam<KeyRow> {};

TEST_P(GuideKey, IsCutAndJudged) {
    const KeyRow& row = GetParam();
    const testkit::RowScope scope(row);
    char buffer[64];
    memset(buffer, 0, sizeof buffer);
    // strncpy adds no NUL when the source fills its count; the zeroed last byte, outside that
    // count, ends the text.
    strncpy(buffer, row.content, sizeof buffer - 1);
    const size_t length = lngCutKey(buffer);
    EXPECT_STREQ(buffer, row.key);
    EXPECT_EQ(length, strlen(row.key)) << "length";
    EXPECT_EQ(lngIsValidKey(length), row.valid) << "valid";
}

INSTANTIATE_TEST_SUITE_P(Contents, GuideKey, testing::ValuesIn(keyRows), testkit::NameRows());

} // namespace

// The guide key rule: where a key ends and when it is long enough.
#include "lang_key.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

struct KeyCase {
    const char* content;
    const char* key;
    bool valid;
};

const KeyCase keyCases[] = {
    {"{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}", "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}", true},
    {"{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}\r\n", "{8F3A2B10-1C2D-4E5F-8A9B-0C1D2E3F4A5B}", true},
    {"my key is here\tand more", "my key is here", true},
    {"with blank and more text", "with blank and more text", true}, // a blank does not end it
    {"", "", false},
    {"123456789", "123456789", false},                // 9 characters
    {"1234567890", "1234567890", true},               // 10 characters
    {"\xEF\xBB\xBF{8F3A2B10-1C2D}", "", false},       // a UTF-8 byte order mark
    {"{\0008\0F\0", "{", false},                      // UTF-16: the first NUL ends it
    {"abcdefghij\177klm", "abcdefghij\177klm", true}, // 0x7F is kept
    {"abcdefghij\x80klm", "abcdefghij", true},
    {"abc\037defghijklm", "abc", false},
};

TEST(GuideKey, TableOfContents) {
    for (size_t i = 0; i < sizeof keyCases / sizeof keyCases[0]; ++i) {
        char buffer[64];
        memset(buffer, 0, sizeof buffer);
        strncpy(buffer, keyCases[i].content, sizeof buffer - 1);
        const size_t length = lngCutKey(buffer);
        EXPECT_STREQ(buffer, keyCases[i].key) << "row " << i;
        EXPECT_EQ(length, strlen(keyCases[i].key)) << "row " << i;
        EXPECT_EQ(lngIsValidKey(length), keyCases[i].valid) << "row " << i;
    }
}

} // namespace

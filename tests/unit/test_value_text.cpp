// Registry texts read into their fixed buffers, fed by a stand-in for the
// registry call that gives the sizes and results the registry may give: a
// size reported too small (a UTF-8 process's conversion), a value that grows
// between two reads, failures at either read.  And the check that a path in
// the process's code page spells exactly the wide path it came from.
#include "lang_charset.h"
#include "lang_value.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {

using testkit::operator<<;

struct FakeValue {
    std::string bytes;      // the value's data as stored
    int shortReports = 0;   // failed reads that report a size below the value's
    DWORD shortBy = 0;      // by how much
    LONG firstError = 0;    // the first read fails so, when not 0
    LONG laterError = 0;    // every later read fails so, when not 0
    bool neverFits = false; // every read reports more than it was given
    int calls = 0;
};

LONG readFake(void* context, BYTE* data, DWORD* length) {
    FakeValue& value = *static_cast<FakeValue*>(context);
    ++value.calls;
    if (value.calls == 1 && value.firstError != 0)
        return value.firstError;
    if (value.calls > 1 && value.laterError != 0)
        return value.laterError;
    const DWORD size = static_cast<DWORD>(value.bytes.size());
    if (*length < size || value.neverFits) {
        // What Windows leaves in the buffer now is undefined.
        memset(data, 'Z', *length);
        if (value.neverFits)
            *length = *length + 1;
        else
            *length = value.shortReports-- > 0 ? size - value.shortBy : size;
        return ERROR_MORE_DATA;
    }
    memcpy(data, value.bytes.data(), size);
    *length = size;
    return ERROR_SUCCESS;
}

enum class Rule { SingleByte, Utf8 };

struct ValueRow {
    testkit::RowName name;
    FakeValue value;
    LngOversize oversize;
    Rule rule;
    std::string expected;
};

std::string with(std::string text, char last) {
    return text + last;
}

FakeValue value(std::string bytes) {
    FakeValue fake;
    fake.bytes = std::move(bytes);
    return fake;
}

FakeValue underReported(std::string bytes, int times, DWORD by) {
    FakeValue fake = value(std::move(bytes));
    fake.shortReports = times;
    fake.shortBy = by;
    return fake;
}

FakeValue failing(std::string bytes, LONG first, LONG later) {
    FakeValue fake = value(std::move(bytes));
    fake.firstError = first;
    fake.laterError = later;
    return fake;
}

std::string repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string a300 = repeat("a", 300);
// 150 two-byte characters: 300 bytes, cut at 254 so that no character is split.
const std::string e300 = repeat("\xC3\xA9", 150);

const ValueRow valueRows[] = {
    {"fits_with_nul", value(std::string("DEU", 4)), LngOversize::Cut, Rule::SingleByte, "DEU"},
    {"stored_without_nul", value("DEU"), LngOversize::Cut, Rule::SingleByte, "DEU"},
    {"exactly_255_and_nul", value(with(repeat("b", 255), '\0')), LngOversize::NothingStored,
     Rule::SingleByte, repeat("b", 255)},
    {"exactly_256_without_nul_cut", value(repeat("c", 256)), LngOversize::Cut, Rule::SingleByte,
     repeat("c", 255)},
    {"exactly_256_without_nul_is_nothing", value(repeat("c", 256)), LngOversize::NothingStored,
     Rule::SingleByte, ""},
    {"too_long_cut", value(with(a300, '\0')), LngOversize::Cut, Rule::SingleByte, repeat("a", 255)},
    {"too_long_is_nothing", value(with(a300, '\0')), LngOversize::NothingStored, Rule::SingleByte,
     ""},
    {"size_reported_short_once", underReported(with(a300, '\0'), 1, 40), LngOversize::Cut,
     Rule::SingleByte, repeat("a", 255)},
    {"size_reported_short_three_times", underReported(with(a300, '\0'), 3, 1), LngOversize::Cut,
     Rule::SingleByte, repeat("a", 255)},
    // Each read says one byte less than the value needs: only a block that
    // grows by more than it is told ever holds it.
    {"size_reported_short_on_every_read", underReported(with(a300, '\0'), 1000, 1),
     LngOversize::Cut, Rule::SingleByte, repeat("a", 255)},
    {"size_reported_below_the_buffer", underReported(with(a300, '\0'), 2, 200), LngOversize::Cut,
     Rule::SingleByte, repeat("a", 255)},
    {"utf8_cut_between_characters", underReported(with(e300, '\0'), 1, 10), LngOversize::Cut,
     Rule::Utf8, repeat("\xC3\xA9", 127)},
    {"missing", failing("", ERROR_FILE_NOT_FOUND, 0), LngOversize::Cut, Rule::SingleByte, ""},
    {"denied", failing("DEU", ERROR_ACCESS_DENIED, 0), LngOversize::Cut, Rule::SingleByte, ""},
    {"second_read_fails", failing(with(a300, '\0'), 0, ERROR_ACCESS_DENIED), LngOversize::Cut,
     Rule::SingleByte, ""},
};

class ValueText : public testing::TestWithParam<ValueRow> {};

TEST_P(ValueText, FitsItsBuffer) {
    const ValueRow& row = GetParam();
    const testkit::RowScope scope(row);
    FakeValue fake = row.value;
    // A canary after the 256-byte buffer.
    char buffer[256 + 8];
    memset(buffer, 'Q', sizeof buffer);
    const LngCharRule rule = row.rule == Rule::Utf8 ? lngUtf8Rule() : lngSingleByteRule();
    lngReadText(readFake, &fake, buffer, 256, row.oversize, rule);
    EXPECT_EQ(std::string(buffer), row.expected) << "after " << fake.calls << " reads";
    EXPECT_EQ(std::string(buffer + 256, 8), std::string(8, 'Q')) << "written past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Values, ValueText, testing::ValuesIn(valueRows), testkit::NameRows());

// A value that never fits however much is offered ends, empty, after a
// bounded number of reads.
TEST(ValueText, NeverFittingEnds) {
    FakeValue fake = value(with(a300, '\0'));
    fake.neverFits = true;
    char buffer[256];
    lngReadText(readFake, &fake, buffer, sizeof buffer, LngOversize::Cut, lngSingleByteRule());
    EXPECT_STREQ(buffer, "");
    EXPECT_LE(fake.calls, 64);
}

struct ExactRow {
    testkit::RowName name;
    UINT codePage;
    std::wstring wide;
    std::string text;
    bool exact;
};

const ExactRow exactRows[] = {
    {"ascii", 1252, L"C:\\app\\x.exe", "C:\\app\\x.exe", true},
    {"western_letters", 1252, L"C:\\\u00E9t\u00E9\\x.exe", "C:\\\xE9t\xE9\\x.exe", true},
    {"fullwidth_a_made_ascii", 1252, L"C:\\\uFF41pp\\x.exe", "C:\\app\\x.exe", false},
    {"a_macron_made_plain", 1252, L"C:\\\u0100\\x.exe", "C:\\A\\x.exe", false},
    {"han_made_question_mark", 1252, L"C:\\\u4E00\\x.exe", "C:\\?\\x.exe", false},
    {"japanese_trail_backslash", 932, L"C:\\\u8868\\x.exe", "C:\\\x95\x5C\\x.exe", true},
    {"japanese_fullwidth_a", 932, L"C:\\\uFF41pp", "C:\\\x82\x81pp", true},
    {"japanese_a_grave_made_plain", 932, L"C:\\\u00C0pp", "C:\\App", false},
    {"utf8_letters", CP_UTF8, L"C:\\\u00E9\u0E44", "C:\\\xC3\xA9\xE0\xB9\x84", true},
    {"utf8_lone_surrogate", CP_UTF8, L"C:\\\xD800x", "C:\\\xEF\xBF\xBDx", false},
    {"other_text", 1252, L"C:\\abc", "C:\\abd", false},
    {"longer_text", 1252, L"C:\\abc", "C:\\abcd", false},
};

class ExactText : public testing::TestWithParam<ExactRow> {};

TEST_P(ExactText, NoLookAlikes) {
    const ExactRow& row = GetParam();
    const testkit::RowScope scope(row);
    EXPECT_EQ(lngIsExactText(row.wide.c_str(), row.text.c_str(), row.codePage), row.exact);
}

INSTANTIATE_TEST_SUITE_P(CodePages, ExactText, testing::ValuesIn(exactRows), testkit::NameRows());

} // namespace

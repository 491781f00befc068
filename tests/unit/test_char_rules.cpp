// The text rules behind cutting between characters and splitting paths,
// fed tables: each row names a code page's rule, the bytes and what must
// come of them.
#include "lang_options.h"
#include "lang_text.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testkit::operator<<;

// Code page 932's lead bytes, as CPINFO.LeadByte gives them.
const unsigned char leadBytes932[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};

enum class Rule { SingleByte, Japanese, Utf8 };

LngCharRule ruleOf(Rule rule) {
    switch (rule) {
    case Rule::Japanese:
        return lngDoubleByteRule(leadBytes932, sizeof leadBytes932);
    case Rule::Utf8:
        return lngUtf8Rule();
    default:
        return lngSingleByteRule();
    }
}

struct FitRow {
    testkit::RowName name;
    Rule rule;
    std::string text;
    size_t limit;
    size_t fits;
};

const FitRow fitRows[] = {
    {"single_byte_cuts_anywhere", Rule::SingleByte, "\x83\x41\x83\x41", 3, 3},
    {"japanese_keeps_pairs", Rule::Japanese, "\x83\x41\x83\x41", 3, 2},
    {"japanese_trail_backslash", Rule::Japanese, "a\x95\x5C", 2, 1},
    {"japanese_half_width_katakana_single", Rule::Japanese, "\xB1\xB1\xB1", 2, 2},
    {"japanese_fits_whole", Rule::Japanese, "\x83\x41z", 3, 3},
    {"utf8_three_bytes", Rule::Utf8, "\xE3\x82\xA2\xE3\x82\xA2", 5, 3},
    {"utf8_four_bytes", Rule::Utf8, "a\xF0\x9F\x98\x80", 4, 1},
    {"utf8_two_bytes_fit", Rule::Utf8, "Bokm\xC3\xA5l", 6, 6},
    {"utf8_two_bytes_cut", Rule::Utf8, "Bokm\xC3\xA5l", 5, 4},
    {"stray_lead_at_end_counts", Rule::Japanese, "ab\x83", 3, 3},
    // A blank or control byte is no character's second byte.
    {"stray_lead_before_blank_alone", Rule::Japanese, "\x83 a", 1, 1},
    {"utf8_lead_before_control_alone", Rule::Utf8, "\xE3\x01b", 1, 1},
    {"limit_zero", Rule::Utf8, "abc", 0, 0},
};

class FitChars : public testing::TestWithParam<FitRow> {};

TEST_P(FitChars, CutsBetweenCharacters) {
    const FitRow& row = GetParam();
    const testkit::RowScope scope(row);
    EXPECT_EQ(lngFitChars(row.text.c_str(), row.limit, ruleOf(row.rule)), row.fits);
    char buffer[16];
    const size_t copied = lngCopyChars(buffer, row.limit + 1, row.text.c_str(), ruleOf(row.rule));
    EXPECT_EQ(copied, row.fits);
    EXPECT_EQ(std::string(buffer), row.text.substr(0, row.fits));
}

INSTANTIATE_TEST_SUITE_P(Texts, FitChars, testing::ValuesIn(fitRows), testkit::NameRows());

// The bytes a character takes from its first byte, at the edges of each
// range: the first and last lead byte of each of code page 932's two
// ranges, and UTF-8's leads from 0xC2 to 0xF4.
struct LeadRow {
    testkit::RowName name;
    Rule rule;
    unsigned char byte;
    size_t length;
};

const LeadRow leadRows[] = {
    {"japanese_0x80_single", Rule::Japanese, 0x80, 1},
    {"japanese_0x81_first_lead", Rule::Japanese, 0x81, 2},
    {"japanese_0x9f_last_lead_of_first_range", Rule::Japanese, 0x9F, 2},
    {"japanese_0xa0_single", Rule::Japanese, 0xA0, 1},
    {"japanese_0xdf_katakana_single", Rule::Japanese, 0xDF, 1},
    {"japanese_0xe0_first_lead_of_second_range", Rule::Japanese, 0xE0, 2},
    {"japanese_0xfc_last_lead", Rule::Japanese, 0xFC, 2},
    {"japanese_0xfd_single", Rule::Japanese, 0xFD, 1},
    {"utf8_0x7f_ascii", Rule::Utf8, 0x7F, 1},
    {"utf8_0x80_continuation", Rule::Utf8, 0x80, 1},
    {"utf8_0xc1_never_a_lead", Rule::Utf8, 0xC1, 1},
    {"utf8_0xc2_first_two_byte_lead", Rule::Utf8, 0xC2, 2},
    {"utf8_0xdf_last_two_byte_lead", Rule::Utf8, 0xDF, 2},
    {"utf8_0xe0_first_three_byte_lead", Rule::Utf8, 0xE0, 3},
    {"utf8_0xef_last_three_byte_lead", Rule::Utf8, 0xEF, 3},
    {"utf8_0xf0_first_four_byte_lead", Rule::Utf8, 0xF0, 4},
    {"utf8_0xf4_last_four_byte_lead", Rule::Utf8, 0xF4, 4},
    {"utf8_0xf5_never_a_lead", Rule::Utf8, 0xF5, 1},
    {"single_byte_0xff", Rule::SingleByte, 0xFF, 1},
};

class LeadBytes : public testing::TestWithParam<LeadRow> {};

// Checked through the character step that cuts and splits, followed by
// enough further bytes.
TEST_P(LeadBytes, TakeTheirCharactersBytes) {
    const LeadRow& row = GetParam();
    const testkit::RowScope scope(row);
    const char text[] = {static_cast<char>(row.byte), '\x41', '\x82', '\x83', 'z', '\0'};
    const char utf8Text[] = {static_cast<char>(row.byte), '\x82', '\x83', '\x84', 'z', '\0'};
    const char* bytes = row.rule == Rule::Utf8 ? utf8Text : text;
    EXPECT_EQ(lngCharLength(bytes, ruleOf(row.rule)), row.length);
    EXPECT_EQ(lngFitChars(bytes, row.length, ruleOf(row.rule)), row.length);
    EXPECT_EQ(lngFitChars(bytes, row.length - 1, ruleOf(row.rule)), 0u);
}

INSTANTIATE_TEST_SUITE_P(Edges, LeadBytes, testing::ValuesIn(leadRows), testkit::NameRows());

struct SplitRow {
    testkit::RowName name;
    Rule rule;
    std::string path;
    LngPathParts parts; // drive, folder, name, extension
};

const SplitRow splitRows[] = {
    {"plain", Rule::SingleByte, "C:\\a\\b\\X.lng", {2, 5, 1, 4}},
    {"no_drive", Rule::SingleByte, "X.DEU", {0, 0, 1, 4}},
    {"last_dot_only", Rule::SingleByte, "C:\\X.a.DEU", {2, 1, 3, 4}},
    {"dot_in_folder_only", Rule::SingleByte, "C:\\a.b\\X", {2, 5, 1, 0}},
    {"slash", Rule::SingleByte, "C:/a/X.lng", {2, 3, 1, 4}},
    {"trail_backslash_stays_in_name", Rule::Japanese, "C:\\d\\\x95\x5C.lng", {2, 3, 2, 4}},
    {"trail_backslash_read_as_separator", Rule::SingleByte, "C:\\d\\\x95\x5C.lng", {2, 5, 0, 4}},
    {"utf8_folder", Rule::Utf8, "C:\\\xE0\xB9\x84\\X.lng", {2, 5, 1, 4}},
};

class MeasurePath : public testing::TestWithParam<SplitRow> {};

TEST_P(MeasurePath, AsTheRunTimeSplits) {
    const SplitRow& row = GetParam();
    const testkit::RowScope scope(row);
    const LngPathParts parts = lngMeasurePath(row.path.c_str(), ruleOf(row.rule));
    EXPECT_EQ(parts.drive, row.parts.drive) << "drive";
    EXPECT_EQ(parts.folder, row.parts.folder) << "folder";
    EXPECT_EQ(parts.name, row.parts.name) << "name";
    EXPECT_EQ(parts.extension, row.parts.extension) << "extension";
}

INSTANTIATE_TEST_SUITE_P(Paths, MeasurePath, testing::ValuesIn(splitRows), testkit::NameRows());

TEST(PathPartsFit, FolderOf255FitsAnd256DoesNot) {
    const LngCharRule rule = lngSingleByteRule();
    const std::string folder255 = "C:\\" + std::string(253, 'd') + "\\a";
    const std::string folder256 = "C:\\" + std::string(254, 'd') + "\\a";
    EXPECT_TRUE(lngPathPartsFit(lngMeasurePath(folder255.c_str(), rule)));
    EXPECT_FALSE(lngPathPartsFit(lngMeasurePath(folder256.c_str(), rule)));
    EXPECT_FALSE(lngPathPartsFit(lngMeasurePath(std::string(256, 'n').c_str(), rule)));
    EXPECT_TRUE(lngPathPartsFit(lngMeasurePath(std::string(255, 'n').c_str(), rule)));
}

// The requested extension is cut between characters and never folds the
// second byte of a double-byte character.
TEST(RequestedExtension, CutBetweenCharactersAndSecondBytesKept) {
    const LngCharRule japanese = ruleOf(Rule::Japanese);
    SelectionOptions options;
    // 127 characters of "\x83\x41" and one more: 256 bytes, cut to 254.
    std::string value;
    for (int i = 0; i < 128; ++i)
        value += "\x83\x41";
    lngParseOptions(("/res:" + value).c_str(), &options, japanese);
    EXPECT_EQ(std::string(options.requestedExtension), value.substr(0, 254));
    EXPECT_TRUE(options.hasRequestedExtension);

    lngParseOptions("/RES:\x83\x41X", &options, japanese);
    EXPECT_EQ(std::string(options.requestedExtension), "\x83\x41x");

    // One byte a character: the old rule, cut at 255.
    lngParseOptions(("/res:" + value).c_str(), &options);
    EXPECT_EQ(std::string(options.requestedExtension).size(), 255u);
}

} // namespace

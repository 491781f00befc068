// Command-tail split and option parsing, fed tables of command lines.
#include "contract.h"
#include "lang_options.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

struct TailRow {
    const char* name;
    const char* commandLine;
    const char* tail;
};

// Failure messages name the row.
void PrintTo(const TailRow& row, std::ostream* os) {
    *os << row.name;
}

const TailRow tailRows[] = {
    {"NameOnly", "langselect.exe", ""},
    {"Silent", "langselect.exe /silent", "/silent"},
    {"BlanksAndTabsSkipped", "langselect.exe   \t /res:deu", "/res:deu"},
    {"QuotedNameWithBlank", "\"C:\\Program Files\\langselect.exe\" /res:deu", "/res:deu"},
    {"OptionInsideQuotedName", "\"C:\\x /res:deu\\langselect.exe\"", ""},
    {"QuoteOnlyTogglesTheState", "\"C:\\a b\\lang\"x  y z", "y z"},
    {"UnterminatedQuote", "\"unterminated quote /res:deu", ""},
    {"ControlCodesEndAndAreSkipped", "C:\\dir\\langselect.exe\x01\x02 /silent", "/silent"},
    {"Empty", "", ""},
    {"NoBreakSpaceIsNotSkipped", "langselect.exe \xA0/silent", "\xA0/silent"},
    // Every code from 1 to 32 ends the name, not only a blank or a tab.
    {"NameEndsAtCode01", "langselect.exe\x01/silent", "/silent"},
    {"NameEndsAtLineFeed", "langselect.exe\n/res:deu", "/res:deu"},
    {"NameEndsAtCode1F", "langselect.exe\x1F/res:deu", "/res:deu"},
    {"QuotedControlCodeStaysInName", "\"lang\x01select.exe\" /silent", "/silent"},
    {"CodeAbove32StaysInName", "lang\xA0select.exe\x21 /silent", "/silent"},
};

class CommandTail : public testing::TestWithParam<TailRow> {};

TEST_P(CommandTail, SkipsTheProgramName) {
    const TailRow& row = GetParam();
    EXPECT_STREQ(lngCommandTail(row.commandLine), row.tail) << row.name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandTail, testing::ValuesIn(tailRows), rowName<TailRow>);

struct OptionRow {
    const char* name;
    const char* tail;
    int silent;
    int hasExtension;
    const char* extension;
};

void PrintTo(const OptionRow& row, std::ostream* os) {
    *os << row.name;
}

const OptionRow optionRows[] = {
    {"Empty", "", 0, 0, ""},
    {"Silent", "/silent", 1, 0, ""},
    {"SilentUpperCase", "/SILENT", 1, 0, ""},
    {"LongerWordCounts", "/Silently", 1, 0, ""},
    {"Res", "/res:deu", 0, 1, "deu"},
    {"ResMixedCaseValueLowered", "/Res:DE", 0, 1, "de"},
    {"ResAndSilent", "/RES:Deu /silent", 1, 1, "deu"},
    {"ResAtTheEnd", "/res:", 0, 0, ""},
    {"ResThenBlank", "/res: deu", 0, 0, ""},
    {"ResThenTab", "/res:\tdeu", 0, 0, ""},
    {"OnlyTheFirstResCounts", "/res:deu /res:fra", 0, 1, "deu"},
    {"ValueRunsIntoSilent", "/res:de/silent", 1, 1, "de/silent"},
    {"QuoteKeptInValue", "\"/res:deu\"", 0, 1, "deu\""},
    {"ResInsideAWord", "x/res:fra", 0, 1, "fra"},
    {"BrokenOptionWords", "/silen t /re s:deu", 0, 0, ""},
    {"HighByteNeitherEndsNorFolds", "/res:de\xE4u x", 0, 1, "de\xE4u"},
    {"HighByteKeptLetterFolds", "/res:\304B", 0, 1, "\304b"},
    // The value ends only at 0x09 to 0x0D and 0x20.
    {"TabEnds", "/res:deu\tx", 0, 1, "deu"},
    {"LineFeedEnds", "/res:deu\nx", 0, 1, "deu"},
    {"VerticalTabEnds", "/res:deu\vx", 0, 1, "deu"},
    {"FormFeedEnds", "/res:deu\fx", 0, 1, "deu"},
    {"CarriageReturnEnds", "/res:deu\rx", 0, 1, "deu"},
    {"BlankEnds", "/res:deu x", 0, 1, "deu"},
    {"BackspaceIsKept", "/res:de\bu", 0, 1, "de\bu"},
    {"Code0EIsKept", "/res:de\x0Eu", 0, 1, "de\x0Eu"},
    {"Code1FIsKept", "/res:de\x1Fu", 0, 1, "de\x1Fu"},
    {"Code85IsKept", "/res:de\x85u", 0, 1, "de\x85u"},
    {"NoBreakSpaceIsKept", "/res:de\xA0u x", 0, 1, "de\xA0u"},
    {"NoBreakSpaceAloneIsAValue", "/res:\xA0 /silent", 1, 1, "\xA0"},
};

class Options : public testing::TestWithParam<OptionRow> {};

TEST_P(Options, ReadFromTheTail) {
    const OptionRow& row = GetParam();
    SelectionOptions options;
    memset(&options, 0x5A, sizeof options); // everything must be set afresh
    lngParseOptions(row.tail, &options);
    EXPECT_EQ(options.silent, row.silent) << row.name << ": silent";
    EXPECT_EQ(options.hasRequestedExtension, row.hasExtension) << row.name << ": has extension";
    EXPECT_STREQ(options.requestedExtension, row.extension) << row.name << ": extension";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Options, testing::ValuesIn(optionRows), rowName<OptionRow>);

class ResValue : public testing::TestWithParam<size_t> {};

TEST_P(ResValue, IsCutAfter255Characters) {
    const size_t length = GetParam();
    const std::string tail = "/res:" + std::string(length, 'X') + " /silent";
    struct {
        SelectionOptions options;
        char canary[16];
    } guarded;
    memset(guarded.canary, 0x77, sizeof guarded.canary);
    lngParseOptions(tail.c_str(), &guarded.options);
    const size_t kept = length < contract::textSize - 1 ? length : contract::textSize - 1;
    EXPECT_EQ(std::string(guarded.options.requestedExtension), std::string(kept, 'x'))
        << "value of " << length << " characters";
    EXPECT_EQ(guarded.options.silent, 1) << "value of " << length << " characters";
    for (char c : guarded.canary)
        ASSERT_EQ(c, 0x77) << "value of " << length << " characters overran the options";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ResValue, testing::Values(254, 255, 256, 4000),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "Length" + std::to_string(info.param);
                         });

} // namespace

// Command-tail split and option parsing, fed tables of command lines.
#include "contract.h"
#include "lang_options.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

using testkit::operator<<;

// Tests the two steps that turn a command line into options. lngCommandTail skips the program name
// and gives the rest; lngParseOptions reads such a rest into a SelectionOptions. The tables feed
// each step on its own, so the option rows start from a ready tail and do not depend on the split.
// The last test builds its tails from a length, to try values around and far beyond the space for
// the extension.
struct TailRow {
    testkit::RowName name;
    const char* commandLine;
    const char* tail;
};

// A quote does not end the name, it only switches whether blanks count. In "C:\a b\lang"x  y z the
// x after the closing quote still belongs to the name, the first blank after it ends the name,
// both blanks are skipped and "y z" is left. The 0xA0 rows matter where char is signed: the byte
// is then negative, and a plain signed comparison with 32 would take it for a control code.
const TailRow tailRows[] = {
    {"name_only", "langselect.exe", ""},
    {"name_then_silent", "langselect.exe /silent", "/silent"},
    {"blanks_and_tabs_skipped", "langselect.exe   \t /res:deu", "/res:deu"},
    {"quoted_name_with_blank", "\"C:\\Program Files\\langselect.exe\" /res:deu", "/res:deu"},
    {"option_inside_quoted_name", "\"C:\\x /res:deu\\langselect.exe\"", ""},
    {"quote_only_toggles_the_state", "\"C:\\a b\\lang\"x  y z", "y z"},
    {"unterminated_quote", "\"unterminated quote /res:deu", ""},
    {"control_codes_end_and_are_skipped", "C:\\dir\\langselect.exe\x01\x02 /silent", "/silent"},
    {"empty_command_line", "", ""},
    {"no_break_space_is_not_skipped", "langselect.exe \xA0/silent", "\xA0/silent"},
    // Every code from 1 to 32 ends the name, not only a blank or a tab.
    {"name_ends_at_code_01", "langselect.exe\x01/silent", "/silent"},
    {"name_ends_at_line_feed", "langselect.exe\n/res:deu", "/res:deu"},
    {"name_ends_at_code_1f", "langselect.exe\x1F/res:deu", "/res:deu"},
    {"quoted_control_code_stays_in_name", "\"lang\x01select.exe\" /silent", "/silent"},
    {"code_above_32_stays_in_name", "lang\xA0select.exe\x21 /silent", "/silent"},
};

class CommandTail : public testing::TestWithParam<TailRow> {};

TEST_P(CommandTail, SkipsTheProgramName) {
    const TailRow& row = GetParam();
    const testkit::RowScope scope(row);
    EXPECT_STREQ(lngCommandTail(row.commandLine), row.tail);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CommandTail, testing::ValuesIn(tailRows),
                         testkit::NameRows());

// A row without a requested extension expects an empty text as well as a zero flag, so the text
// can be compared in every row.
struct OptionRow {
    testkit::RowName name;
    const char* tail;
    int silent;
    int hasExtension;
    const char* extension;
};

// The options are searched for anywhere in the tail, not word by word. In "/res:de/silent" the
// value runs on to the end, as no blank stops it, and the /silent inside it still counts. \304B is
// written in octal because a hex escape would take the B as a further digit.
const OptionRow optionRows[] = {
    {"empty_tail", "", 0, 0, ""},
    {"silent_alone", "/silent", 1, 0, ""},
    {"silent_upper_case", "/SILENT", 1, 0, ""},
    {"longer_word_counts", "/Silently", 1, 0, ""},
    {"res", "/res:deu", 0, 1, "deu"},
    {"res_mixed_case_value_lowered", "/Res:DE", 0, 1, "de"},
    {"res_and_silent", "/RES:Deu /silent", 1, 1, "deu"},
    {"res_at_the_end", "/res:", 0, 0, ""},
    {"res_blank_then_value", "/res: deu", 0, 0, ""},
    {"res_then_tab", "/res:\tdeu", 0, 0, ""},
    {"only_the_first_res_counts", "/res:deu /res:fra", 0, 1, "deu"},
    {"value_runs_into_silent", "/res:de/silent", 1, 1, "de/silent"},
    {"quote_kept_in_value", "\"/res:deu\"", 0, 1, "deu\""},
    {"res_inside_a_word", "x/res:fra", 0, 1, "fra"},
    {"broken_option_words", "/silen t /re s:deu", 0, 0, ""},
    {"high_byte_neither_ends_nor_folds", "/res:de\xE4u x", 0, 1, "de\xE4u"},
    {"high_byte_kept_letter_folds", "/res:\304B", 0, 1, "\304b"},
    // The value ends only at 0x09 to 0x0D and 0x20.
    {"tab_ends", "/res:deu\tx", 0, 1, "deu"},
    {"line_feed_ends", "/res:deu\nx", 0, 1, "deu"},
    {"vertical_tab_ends", "/res:deu\vx", 0, 1, "deu"},
    {"form_feed_ends", "/res:deu\fx", 0, 1, "deu"},
    {"carriage_return_ends", "/res:deu\rx", 0, 1, "deu"},
    {"blank_ends", "/res:deu x", 0, 1, "deu"},
    {"backspace_is_kept", "/res:de\bu", 0, 1, "de\bu"},
    {"code_0e_is_kept", "/res:de\x0Eu", 0, 1, "de\x0Eu"},
    {"code_1f_is_kept", "/res:de\x1Fu", 0, 1, "de\x1Fu"},
    {"code_85_is_kept", "/res:de\x85u", 0, 1, "de\x85u"},
    {"no_break_space_is_kept", "/res:de\xA0u x", 0, 1, "de\xA0u"},
    {"no_break_space_alone_is_a_value", "/res:\xA0 /silent", 1, 1, "\xA0"},
};

class Options : public testing::TestWithParam<OptionRow> {};

TEST_P(Options, ReadFromTheTail) {
    const OptionRow& row = GetParam();
    const testkit::RowScope scope(row);
    SelectionOptions options;
    memset(&options, 0x5A, sizeof options); // everything must be set afresh
    lngParseOptions(row.tail, &options);
    EXPECT_EQ(options.silent, row.silent) << "silent";
    EXPECT_EQ(options.hasRequestedExtension, row.hasExtension) << "has extension";
    EXPECT_STREQ(options.requestedExtension, row.extension) << "extension";
}

INSTANTIATE_TEST_SUITE_P(Tails, Options, testing::ValuesIn(optionRows), testkit::NameRows());

// A /res: value of `length` characters.
struct LengthRow {
    testkit::RowName name;
    size_t length;
};

// 255 is the longest value kept whole, 256 the first to lose a character.
const LengthRow lengthRows[] = {
    {"length_254", 254},
    {"length_255", 255},
    {"length_256", 256},
    {"length_4000", 4000},
};

class ResValue : public testing::TestWithParam<LengthRow> {};

TEST_P(ResValue, IsCutAfter255Characters) {
    const testkit::RowScope scope(GetParam());
    const size_t length = GetParam().length;
    // Capital X shows that a long value is lowered too, and the /silent behind it that the search
    // goes on past a value that was cut.
    const std::string tail = "/res:" + std::string(length, 'X') + " /silent";
    // A char array needs no alignment, so the canary starts right behind the options and takes the
    // first bytes written past them.
    struct {
        SelectionOptions options;
        char canary[16];
    } guarded;
    memset(guarded.canary, 0x77, sizeof guarded.canary);
    lngParseOptions(tail.c_str(), &guarded.options);
    // One place of textSize goes to the closing NUL: 254 stays 254, while 4000 becomes textSize -
    // 1.
    const size_t kept = length < contract::textSize - 1 ? length : contract::textSize - 1;
    EXPECT_EQ(std::string(guarded.options.requestedExtension), std::string(kept, 'x'));
    EXPECT_EQ(guarded.options.silent, 1);
    // 0x77 is below 0x80, so the comparison holds whether char is signed or not.
    for (char c : guarded.canary)
        ASSERT_EQ(c, 0x77) << "the value overran the options";
}

INSTANTIATE_TEST_SUITE_P(Lengths, ResValue, testing::ValuesIn(lengthRows), testkit::NameRows());

} // namespace

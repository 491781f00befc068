// Command-tail split and option parsing, fed tables of command lines.
#include "lang_options.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

struct TailCase {
    const char* commandLine;
    const char* tail;
};

const TailCase tailCases[] = {
    {"langselect.exe", ""},
    {"langselect.exe /silent", "/silent"},
    {"langselect.exe   \t /res:deu", "/res:deu"},
    {"\"C:\\Program Files\\langselect.exe\" /res:deu", "/res:deu"},
    {"\"C:\\x /res:deu\\langselect.exe\"", ""}, // the name's own text is never a tail
    {"\"C:\\a b\\lang\"x  y z", "y z"},         // a quote only toggles the state
    {"\"unterminated quote /res:deu", ""},
    {"C:\\dir\\langselect.exe\x01\x02 /silent", "/silent"}, // codes 1 to 32 end and are skipped
    {"", ""},
    {"langselect.exe \xA0/silent", "\xA0/silent"}, // 0xA0 is above 32: not skipped
};

TEST(CommandTail, SkipsTheProgramName) {
    for (size_t i = 0; i < sizeof tailCases / sizeof tailCases[0]; ++i) {
        EXPECT_STREQ(lngCommandTail(tailCases[i].commandLine), tailCases[i].tail) << "row " << i;
    }
}

struct OptionCase {
    const char* tail;
    int silent;
    int hasExtension;
    const char* extension;
};

const OptionCase optionCases[] = {
    {"", 0, 0, ""},
    {"/silent", 1, 0, ""},
    {"/SILENT", 1, 0, ""},
    {"/Silently", 1, 0, ""}, // any substring counts
    {"/res:deu", 0, 1, "deu"},
    {"/Res:DE", 0, 1, "de"}, // the value is taken lower-cased
    {"/RES:Deu /silent", 1, 1, "deu"},
    {"/res:", 0, 0, ""},     // at the end of the line
    {"/res: deu", 0, 0, ""}, // followed by a blank
    {"/res:\tdeu", 0, 0, ""},
    {"/res:deu /res:fra", 0, 1, "deu"}, // only the first counts
    {"/res:de/silent", 1, 1, "de/silent"},
    {"\"/res:deu\"", 0, 1, "deu\""},     // quotes are not special
    {"/res:deu\vx", 0, 1, "deu"},        // vertical tab ends the value
    {"/res:de\xE4u x", 0, 1, "de\xE4u"}, // bytes >= 0x80 neither end nor fold
    {"/res:\304B", 0, 1, "\304b"},       // 0xC4 stays, B folds
    {"x/res:fra", 0, 1, "fra"},
    {"/silen t /re s:deu", 0, 0, ""},
};

TEST(Options, TableOfTails) {
    for (size_t i = 0; i < sizeof optionCases / sizeof optionCases[0]; ++i) {
        const OptionCase& row = optionCases[i];
        SelectionOptions options;
        memset(&options, 0x5A, sizeof options); // everything must be set afresh
        lngParseOptions(row.tail, &options);
        EXPECT_EQ(options.silent, row.silent) << "row " << i;
        EXPECT_EQ(options.hasRequestedExtension, row.hasExtension) << "row " << i;
        EXPECT_STREQ(options.requestedExtension, row.extension) << "row " << i;
    }
}

TEST(Options, ValueIsCutAfter255Characters) {
    const size_t lengths[] = {254, 255, 256, 4000};
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        const std::string tail = "/res:" + std::string(lengths[i], 'X') + " /silent";
        struct {
            SelectionOptions options;
            char canary[16];
        } guarded;
        memset(guarded.canary, 0x77, sizeof guarded.canary);
        lngParseOptions(tail.c_str(), &guarded.options);
        const size_t expected = lengths[i] < 255 ? lengths[i] : 255;
        EXPECT_EQ(strlen(guarded.options.requestedExtension), expected) << "row " << i;
        EXPECT_EQ(std::string(guarded.options.requestedExtension), std::string(expected, 'x'))
            << "row " << i;
        EXPECT_EQ(guarded.options.silent, 1) << "row " << i;
        for (char c : guarded.canary)
            ASSERT_EQ(c, 0x77) << "row " << i;
    }
}

} // namespace

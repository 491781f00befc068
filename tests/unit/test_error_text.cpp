// The reporter's table and the box text, built without showing a box.
#include "contract.h"
#include "langselect/lang_error.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

using testkit::operator<<;

const char exe[] = "C:\\inst\\langselect.exe";

// `format` with its one conversion (such as "%s") replaced by `value`.
std::string filled(const std::string& format, const char* conversion, const std::string& value) {
    const size_t at = format.find(conversion);
    return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

// The module lines after every message, the handle formatted as 0.
std::string moduleLines(const std::string& executable, const std::string& base) {
    return contract::currentModuleLine + executable + contract::basePathLine + base +
           filled(contract::instanceSuffix, "%i", "0");
}

struct CodeRow {
    testkit::RowName name;
    int code;
    std::string message; // as shown, arguments filled in
};

const std::string unknown = contract::unknownError;

const CodeRow codeRows[] = {
    {"code_0", 0, unknown},
    {"code_1", 1, filled(contract::message(1), "%s", contract::guideExtension)},
    {"code_2", 2, contract::message(2)},
    {"code_3", 3, contract::message(3)},
    {"code_4", 4, contract::message(4)},
    {"code_5", 5, contract::message(5)},
    {"code_6", 6, contract::message(6)},
    {"code_7", 7, contract::message(7)},
    {"code_8", 8, contract::message(8)},
    {"code_9", 9, filled(contract::message(9), "%s", "pack.dll")},
    {"code_11", 11, unknown},
    {"code_minus_1", -1, unknown},
    {"code_e_fail", -2147467259, unknown},
};

class ErrorText : public testing::TestWithParam<CodeRow> {};

TEST_P(ErrorText, ShowsTheMessageAndModules) {
    const CodeRow& row = GetParam();
    const testkit::RowScope scope(row);
    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, row.code, "pack.dll", exe, exe);
    EXPECT_EQ(std::string(text), row.message + moduleLines(exe, exe));
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorText, testing::ValuesIn(codeRows), testkit::NameRows());

struct NameRow {
    testkit::RowName name;
    LangError error;
    int code;
};

const NameRow nameRows[] = {
    {"guide_file_not_found", LangError::GuideFileNotFound, 1},
    {"start_failed", LangError::StartFailed, 2},
    {"unique_key_failed", LangError::UniqueKeyFailed, 3},
    {"enumeration_failed", LangError::EnumerationFailed, 4},
    {"no_pack_installed", LangError::NoPackInstalled, 5},
    {"write_extension_failed", LangError::WriteExtensionFailed, 6},
    {"resources_load_failed", LangError::ResourcesLoadFailed, 7},
    {"guide_and_default_missing", LangError::GuideAndDefaultMissing, 8},
    {"resource_file_load_failed", LangError::ResourceFileLoadFailed, 9},
    {"module_not_found", LangError::ModuleNotFound, 10},
};

class ErrorName : public testing::TestWithParam<NameRow> {};

// The program raises errors by name: each name must carry its number.
TEST_P(ErrorName, HasItsNumber) {
    const testkit::RowScope scope(GetParam());
    EXPECT_EQ(static_cast<int>(GetParam().error), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorName, testing::ValuesIn(nameRows), testkit::NameRows());

// The handle's digits are the run time's to format: only the text around them
// and the handle's value are checked.
TEST(ErrorText, Code10ShowsTheHandle) {
    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, 10, reinterpret_cast<const void*>(0x1234), exe, exe);
    const std::string shown(text);
    const std::string format = contract::message(10);
    const std::string before = format.substr(0, format.find("%p"));
    const std::string after = format.substr(format.find("%p") + 2) + moduleLines(exe, exe);
    ASSERT_EQ(shown.compare(0, before.size(), before), 0) << shown;
    ASSERT_GT(shown.size(), before.size() + after.size()) << shown;
    ASSERT_EQ(shown.compare(shown.size() - after.size(), after.size(), after), 0) << shown;
    const std::string handle =
        shown.substr(before.size(), shown.size() - before.size() - after.size());
    EXPECT_EQ(std::stoull(handle, nullptr, 16), 0x1234u) << "handle shown as " << handle;
}

TEST(ErrorText, LongPathsAreCutAt2047Characters) {
    const std::string longPath(3000, 'p');
    struct {
        char text[lngErrorTextSize];
        char canary[32];
    } guarded;
    memset(guarded.canary, 0x3C, sizeof guarded.canary);
    lngFormatErrorText(guarded.text, sizeof guarded.text, 5, nullptr, longPath.c_str(),
                       longPath.c_str());
    const std::string shown(guarded.text);
    EXPECT_EQ(shown.size(), lngErrorTextSize - 1);
    const std::string start = contract::message(5) + std::string(contract::currentModuleLine);
    EXPECT_EQ(shown.compare(0, start.size() + 3, start + "ppp"), 0) << shown.substr(0, 80);
    for (char c : guarded.canary)
        ASSERT_EQ(c, 0x3C) << "wrote past the buffer";
}

TEST(ErrorText, MissingModulePathShowsEmpty) {
    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, 4, nullptr, "", "");
    EXPECT_EQ(std::string(text), contract::message(4) + moduleLines("", ""));
}

} // namespace

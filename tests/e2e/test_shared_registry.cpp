// Cases that change the machine-wide values or the per-user key as a whole:
// their suites are named Shared…, and CTest runs them alone.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

namespace {

using testkit::Case;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::MachineValue;
using testkit::Outcome;
using testkit::stores;

struct DefaultCase {
    const char* name;
    const char* deflanguage; // nullptr: no value
    const char* files;
    const char* tail;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const DefaultCase& row) {
    return out << row.name;
}

const DefaultCase defaults[] = {
    {"silent_takes_default", "csy", "X.DEU=de X.CSY=cs", " /silent", stores("CSY")},
    {"default_keeps_file_case", "CSY", "X.DEU=de X.csy=cs", " /silent", stores("csy")},
    {"res_before_default", "csy", "X.DEU=de X.CSY=cs", " /res:deu", stores("DEU")},
    {"not_read_with_res", "csy", "X.DEU=de X.CSY=cs", " /silent /res:xyz", dialogSelectingFirst()},
    {"not_read_without_options", "csy", "X.DEU=de X.CSY=cs", "", dialogSelectingFirst()},
    {"unmatched_two_packs", "ita", "X.DEU=de X.CSY=cs", " /silent", dialogSelectingFirst()},
    {"unmatched_one_pack", "ita", "X.DEU=de", " /silent", stores("DEU")},
    {"missing_two_packs", nullptr, "X.DEU=de X.CSY=cs", " /silent", dialogSelectingFirst()},
};

class SharedDefaultLanguage : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(SharedDefaultLanguage, Runs) {
    const DefaultCase& row = GetParam();
    MachineValue value(contract::defaultLanguageValue);
    if (row.deflanguage != nullptr)
        ASSERT_EQ(value.set(row.deflanguage), ERROR_SUCCESS) << "cannot set deflanguage";
    else
        value.remove();
    const char* files = row.files;
    Installation installation;
    testkit::checkCase({row.name,
                        [files](Installation& i) {
                            i.key();
                            i.files(files);
                        },
                        row.tail, row.outcome},
                       installation);
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedDefaultLanguage, ::testing::ValuesIn(defaults),
                         [](const ::testing::TestParamInfo<DefaultCase>& info) {
                             return std::string(info.param.name);
                         });

struct TitleCase {
    const char* name;
    bool present;
    std::string bytes; // the value's bytes, exactly
    std::string caption;
};

std::ostream& operator<<(std::ostream& out, const TitleCase& row) {
    return out << row.name;
}

const TitleCase titles[] = {
    {"text", true, std::string("Choose a language", 18), "Choose a language"},
    {"missing", false, "", ""},
    {"empty", true, std::string(1, '\0'), ""},
    {"bytes_300_cut", true, std::string(299, 't') + '\0', std::string(255, 't')},
    {"bytes_256_with_nul", true, std::string(255, 'u') + '\0', std::string(255, 'u')},
    {"no_nul", true, "Title", "Title"},
};

class SharedCaption : public ::testing::TestWithParam<TitleCase> {};

TEST_P(SharedCaption, FromQueltoTitle) {
    const TitleCase& row = GetParam();
    MachineValue value(contract::titleValue);
    if (row.present)
        ASSERT_EQ(value.setRaw(REG_SZ, row.bytes), ERROR_SUCCESS) << "cannot set QueltoTitle";
    else
        value.remove();
    Installation installation;
    installation.key();
    installation.files("X.DEU=de");
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_EQ(testkit::readDialog(dialog).caption, row.caption);
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedCaption, ::testing::ValuesIn(titles),
                         [](const ::testing::TestParamInfo<TitleCase>& info) {
                             return std::string(info.param.name);
                         });

// The vendor key made volatile: the program's store of its choice fails.
class SharedWriteFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedWriteFailure, SilentSinglePackShowsCode6) {
    Installation installation;
    const std::string key = installation.key();
    installation.files("X.DEU=de");
    testkit::VolatileVendorKey volatileKey;
    ASSERT_TRUE(volatileKey.ok()) << "cannot make the vendor key volatile";
    int boxes = 0;
    const testkit::RunResult result = testkit::run(
        installation, std::string("\"{exe}\"") + GetParam(),
        testkit::acceptErrorBox(contract::writeExtensionFailed, installation.program(), &boxes));
    volatileKey.restore();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_TRUE(testkit::nothingStored(key));
}

// With /res:deu the automatic store fails first, then the fallback's.
INSTANTIATE_TEST_SUITE_P(Rows, SharedWriteFailure,
                         ::testing::Values(" /silent", " /silent /res:deu"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "silent" : "silent_res_deu");
                         });

TEST(SharedWriteFailure, FailedAutomaticStoreOpensDialogWhoseStoreFailsToo) {
    Installation installation;
    const std::string key = installation.key();
    installation.files("X.DEU=de X.CSY=cs");
    testkit::VolatileVendorKey volatileKey;
    ASSERT_TRUE(volatileKey.ok()) << "cannot make the vendor key volatile";
    const std::string first = testkit::sortedNames({0x0407, 0x0405})[0];
    HWND dialog = nullptr;
    int boxes = 0;
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\" /res:deu", [&](const testkit::SeenWindow& seen) {
            if (seen.kind == testkit::WindowKind::Dialog && dialog == nullptr) {
                dialog = seen.window;
                return testkit::pressButton(dialog, contract::okButtonId);
            }
            if (seen.kind != testkit::WindowKind::ErrorBox || dialog == nullptr || boxes++ > 0)
                return false;
            testkit::expectErrorBox(testkit::readErrorBox(seen.window),
                                    contract::writeExtensionFailed, installation.program());
            testkit::pressButton(seen.window, contract::okButtonId);
            EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isShown(seen.window); }));
            EXPECT_TRUE(testkit::isShown(dialog)) << "the dialog closed with the box";
            volatileKey.restore();
            return testkit::pressButton(dialog, contract::okButtonId);
        });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(key, installation.extensionNamed(first)));
}

} // namespace

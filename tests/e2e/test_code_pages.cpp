// Text beyond the system's code page.  The program runs in UTF-8 where
// Windows offers it (its manifest's activeCodePage): a folder and stem that
// the code page cannot spell work, first run included; language names
// outside ASCII show as the platform words them; a caption too long for its
// buffer is cut between characters.  A copy of the program without
// activeCodePage shows what older Windows does.
#include "testkit_started.h"
#include "testkit_wide.h"
#include "testkit_files.h"
#include "testkit_registry.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using testkit::operator<<;

using testkit::codes;
using testkit::copyWide;
using testkit::Installation;
using testkit::platformName;
using testkit::readWide;
using testkit::startWide;
using testkit::wideEntries;
using testkit::wideText;
using testkit::writeWide;

using CodePages = testkit::CodePageTest;

// Thai letters: no code page but Thai's own spells them.
const std::wstring thaiFolder = L"\u0E1C\u0E25\u0E34\u0E15\u0E20\u0E31\u0E13\u0E11\u0E4C";
const std::wstring thaiStem = L"\u0E44\u0E17\u0E22";

std::wstring wideOf(const std::string& ansi) {
    return testkit::widen(ansi);
}

// The installation's program (or its copy without UTF-8) in a Thai folder,
// with a Thai stem: `guide` in the guide file, and DEU and FRA packs.
struct ThaiInstallation {
    std::wstring folder;
    std::wstring program;
    std::wstring guide;
};

ThaiInstallation layThai(Installation& installation, const std::string& programFrom,
                         const std::string& guide) {
    ThaiInstallation thai;
    thai.folder = wideOf(installation.folderPath()) + thaiFolder + L"\\";
    thai.program = thai.folder + L"langselect.exe";
    thai.guide = thai.folder + thaiStem + L".lng";
    EXPECT_TRUE(CreateDirectoryW(thai.folder.c_str(), nullptr) &&
                copyWide(wideOf(programFrom), thai.program) && writeWide(thai.guide, guide) &&
                copyWide(wideOf(testkit::fixturePath("de")), thai.folder + thaiStem + L".DEU") &&
                copyWide(wideOf(testkit::fixturePath("fr")), thai.folder + thaiStem + L".FRA"))
        << "cannot lay out the Thai installation";
    return thai;
}

// What Windows 10 1903 and later read: the element in the 2019 namespace,
// inside the application's windowsSettings.
TEST(Utf8Manifest, AsksForUtf8) {
    const std::string manifest = testkit::manifestOf(testkit::builtProgramPath());
    ASSERT_FALSE(manifest.empty()) << "no manifest in " << testkit::builtProgramPath();
    const size_t settings = manifest.find("<windowsSettings>");
    const size_t element = manifest.find(
        "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
        "</activeCodePage>");
    ASSERT_NE(element, std::string::npos) << manifest;
    EXPECT_LT(settings, element);
    EXPECT_LT(element, manifest.find("</windowsSettings>"));
}

// First run in a folder and stem the code page cannot spell: a fresh key,
// and /res:deu stores.
TEST_F(CodePages, ThaiFolderFirstRun) {
    const ThaiInstallation thai = layThai(installation_, installation_.program(), "");
    const testkit::RunResult result =
        testkit::watch(startWide(thai.program, L" /res:deu"), "Thai first run", nullptr);
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, contract::exitSuccess);
    const std::string key = readWide(thai.guide);
    keys_.push_back(key);
    EXPECT_TRUE(testkit::isRegistryGuid(key)) << "guide file: \"" << key << "\"";
    EXPECT_TRUE(testkit::storedExactly(key, "DEU"));
}

// An extension outside the code page, asked for on the command line: the
// command line reaches the program in UTF-8 too, and the stored text is the
// file's own.
TEST_F(CodePages, ThaiFolderCyrillicExtension) {
    const std::wstring extension = L"\u0414\u0415\u0423"; // ДЕУ
    const ThaiInstallation thai = layThai(installation_, installation_.program(), "");
    ASSERT_TRUE(
        copyWide(wideOf(testkit::fixturePath("cs")), thai.folder + thaiStem + L"." + extension));
    const testkit::RunResult result = testkit::watch(
        startWide(thai.program, L" /silent /res:" + extension), "Thai, /res:ДЕУ", nullptr);
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, contract::exitSuccess);
    const std::string key = readWide(thai.guide);
    keys_.push_back(key);
    wchar_t stored[64] = {};
    DWORD size = sizeof stored;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, testkit::widen(contract::settingsKey).c_str(),
                           testkit::widen(key).c_str(), RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_TRUE(stored == extension) << "stored " << codes({stored});
}

// The dialog there preselects the stored pack, and OK stores the other.
TEST_F(CodePages, ThaiFolderDialog) {
    const std::string key = testkit::freshGuid();
    keys_.push_back(key);
    const ThaiInstallation thai = layThai(installation_, installation_.program(), key);
    ASSERT_EQ(testkit::setSettingsValue(HKEY_CURRENT_USER, key, REG_SZ, std::string("FRA", 4)),
              ERROR_SUCCESS);
    const testkit::RunResult result = testkit::watch(
        startWide(thai.program, L""), "Thai dialog", [&](const testkit::SeenWindow& seen) {
            if (seen.kind != testkit::WindowKind::Dialog)
                return false;
            const testkit::DialogView view = testkit::readDialog(seen.window);
            EXPECT_EQ(view.entries, testkit::sortedNames({0x0407, 0x040C}));
            const int french =
                view.entries.size() == 2 && view.entries[1] == testkit::languageName(0x040C) ? 1
                                                                                             : 0;
            EXPECT_EQ(view.selected, french) << "the stored French is not preselected";
            testkit::selectEntry(seen.window, 1 - french);
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, contract::exitSuccess);
    EXPECT_TRUE(testkit::storedExactly(key, "DEU"));
}

// Without UTF-8 the program behaves as on older Windows: the Thai folder
// cannot be spelt, and the key cannot be read or made.
TEST_F(CodePages, ThaiFolderWithoutUtf8FailsAsBefore) {
    const ThaiInstallation thai = layThai(installation_, withoutUtf8_, "");
    int boxes = 0;
    const testkit::RunResult result =
        testkit::watch(startWide(thai.program, L" /res:deu"), "Thai without UTF-8",
                       [&](const testkit::SeenWindow& seen) {
                           if (seen.kind != testkit::WindowKind::ErrorBox)
                               return false;
                           ++boxes;
                           const testkit::ErrorBoxView box = testkit::readErrorBox(seen.window);
                           EXPECT_EQ(box.text.substr(0, std::string(contract::message(3)).size()),
                                     contract::message(3));
                           return testkit::pressButton(seen.window, contract::okButtonId);
                       });
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_EQ(readWide(thai.guide), "") << "the guide file was written";
}

// Where the code page lacks a letter of the program's folder name, the system
// gives the path with a look-alike ("\uFF41pp" as "app"), which can be the
// folder of another installation.  Without UTF-8 the program then fails with
// code 3, and neither installation's guide file or choice changes.
TEST_F(CodePages, LookAlikeFolderWithoutUtf8NamesNoOtherInstallation) {
    wchar_t letter = 0;
    char lookAlike = 0;
    for (const wchar_t candidate : {L'\uFF41', L'\u0100', L'\u00C0', L'\u212A'}) {
        const wchar_t wide[2] = {candidate, 0};
        char plain[8] = {};
        char exact[8] = {};
        BOOL usedDefault = FALSE;
        WideCharToMultiByte(CP_ACP, 0, wide, -1, plain, sizeof plain, nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, exact, sizeof exact, nullptr,
                            &usedDefault);
        if (usedDefault && plain[1] == '\0' &&
            ((plain[0] >= 'a' && plain[0] <= 'z') || (plain[0] >= 'A' && plain[0] <= 'Z'))) {
            letter = candidate;
            lookAlike = plain[0];
            break;
        }
    }
    ASSERT_NE(letter, 0) << "cannot test: code page " << GetACP()
                         << " gives none of the letters tried as a look-alike";

    const std::wstring base = wideOf(installation_.folderPath());
    const std::wstring own = base + letter + L"pp\\";
    const std::wstring other = base + static_cast<wchar_t>(lookAlike) + L"pp\\";
    const std::string ownKey = testkit::freshGuid();
    const std::string otherKey = testkit::freshGuid();
    keys_.push_back(ownKey);
    keys_.push_back(otherKey);
    for (const std::wstring& folder : {own, other}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) &&
                    writeWide(folder + L"X.lng", folder == own ? ownKey : otherKey) &&
                    copyWide(wideOf(testkit::fixturePath("de")), folder + L"X.DEU") &&
                    copyWide(wideOf(testkit::fixturePath("fr")), folder + L"X.FRA"))
            << "cannot lay out the two installations";
    }
    ASSERT_TRUE(copyWide(wideOf(withoutUtf8_), own + L"langselect.exe"));
    ASSERT_EQ(testkit::setSettingsValue(HKEY_CURRENT_USER, otherKey, REG_SZ, std::string("DEU", 4)),
              ERROR_SUCCESS);

    int boxes = 0;
    const testkit::RunResult result =
        testkit::watch(startWide(own + L"langselect.exe", L" /res:fra"), "look-alike folder",
                       [&](const testkit::SeenWindow& seen) {
                           if (seen.kind != testkit::WindowKind::ErrorBox)
                               return false;
                           ++boxes;
                           const testkit::ErrorBoxView box = testkit::readErrorBox(seen.window);
                           EXPECT_EQ(box.text.substr(0, std::string(contract::message(3)).size()),
                                     contract::message(3));
                           return testkit::pressButton(seen.window, contract::okButtonId);
                       });
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_TRUE(testkit::storedExactly(otherKey, "DEU"))
        << "the other installation's choice changed";
    EXPECT_TRUE(testkit::nothingStored(ownKey));
    EXPECT_EQ(readWide(own + L"X.lng"), ownKey);
    EXPECT_EQ(readWide(other + L"X.lng"), otherKey);
}

// The program as built (UTF-8), and the copy without activeCodePage (the
// system's code page).
struct EncodingRow {
    testkit::RowName name;
    bool utf8;
};

const EncodingRow encodingRows[] = {
    {"utf8", true},
    {"system_code_page", false},
};

// A language name with a letter outside ASCII (Norwegian Bokmål) shows as
// the platform words it, in both modes (in the system's code page, as far
// as that code page spells it).
class LanguageNames : public CodePages, public ::testing::WithParamInterface<EncodingRow> {};

TEST_P(LanguageNames, NonAsciiNameShowsAsThePlatformWordsIt) {
    const testkit::RowScope scope(GetParam());
    const bool utf8 = GetParam().utf8;
    const std::string key = installation_.key();
    installation_.files("X.NOB=nb X.DEU=de");
    ASSERT_TRUE(installation_.ready()) << installation_.problems();
    const std::string program = utf8 ? installation_.program() : withoutUtf8_;
    const std::wstring norwegian = platformName(0x0414);
    ASSERT_TRUE(std::any_of(norwegian.begin(), norwegian.end(), [](wchar_t c) { return c > 0x7F; }))
        << "the platform's name of 0x0414 has no letter outside ASCII here";
    // In the system's code page a name is what that code page spells of it
    // (Bokmål as Bokmal under code page 932), as this test's process has it.
    std::vector<std::wstring> expected = {norwegian, platformName(0x0407)};
    if (!utf8) {
        for (std::wstring& name : expected)
            name = testkit::widen(testkit::narrow(name));
    }
    std::sort(expected.begin(), expected.end());
    const testkit::RunResult result =
        testkit::run(program, "\"" + program + "\"", [&](const testkit::SeenWindow& seen) {
            if (seen.kind != testkit::WindowKind::Dialog)
                return false;
            const std::vector<std::wstring> entries = wideEntries(seen.window);
            EXPECT_TRUE(entries == expected) << "the names listed are not the platform's: listed "
                                             << codes(entries) << ", platform " << codes(expected);
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, contract::exitSuccess);
    EXPECT_NE(testkit::userValue(key).text(), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Encodings, LanguageNames, ::testing::ValuesIn(encodingRows),
                         testkit::NameRows());

} // namespace

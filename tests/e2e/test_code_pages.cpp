// Text beyond the system's code page.  The program runs in UTF-8 where
// Windows offers it (its manifest's activeCodePage): a folder and stem that
// the code page cannot spell work, first run included, as ordinary table
// rows (this test program runs in UTF-8 too, so its installations can be
// named so); language names outside ASCII show as the platform words them.
// A copy of the program without activeCodePage shows what older Windows
// does: it cannot spell the Thai folder, and a folder its code page gives as
// a look-alike is never taken for another installation's.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_wide.h"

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

// The system's code page, which a program without UTF-8 in its manifest
// runs in (this test program runs in UTF-8).
UINT systemCodePage() {
    DWORD codePage = 0;
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) == 0)
        return CP_ACP;
    return codePage;
}

// `text` as a program in code page `codePage` has it, back in UTF-16.
std::wstring throughCodePage(const std::wstring& text, UINT codePage) {
    char bytes[512] = {};
    wchar_t back[512] = {};
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
    MultiByteToWideChar(codePage, 0, bytes, -1, back, 512);
    return back;
}

// Thai letters, in UTF-8 as this program holds its texts: no code page but
// Thai's own spells them.
const char thaiFolder[] = "\xE0\xB8\x9C\xE0\xB8\xA5\xE0\xB8\xB4\xE0\xB8\x95\xE0\xB8\xA0"
                          "\xE0\xB8\xB1\xE0\xB8\x93\xE0\xB8\x91\xE0\xB9\x8C"; // ผลิตภัณฑ์
const char thaiStem[] = "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2";               // ไทย
const char cyrillicExtension[] = "\xD0\x94\xD0\x95\xD0\xA3";                  // ДЕУ

// The program (or its copy without UTF-8, `legacy`) in a Thai folder with a
// Thai stem, a guide file keyed or empty, the stored choice, and packs of
// the stem: DEU and FRA, and the Cyrillic ДЕУ when asked.
std::function<void(Installation&)> thai(bool keyed, const char* stored, bool legacy = false,
                                        bool cyrillic = false) {
    return [=](Installation& installation) {
        installation.subfolder(thaiFolder).stem(thaiStem);
        if (legacy &&
            !testkit::copyWithoutUtf8(testkit::builtProgramPath(), installation.program()))
            ADD_FAILURE() << "cannot put the copy without UTF-8 in place";
        if (keyed)
            installation.key();
        else
            installation.guide("");
        if (stored != nullptr)
            installation.stored(stored);
        installation.pack("DEU", "de").pack("FRA", "fr");
        if (cyrillic)
            installation.pack(cyrillicExtension, "cs");
    };
}

class CodePageRows : public ::testing::TestWithParam<testkit::Case> {};

TEST_P(CodePageRows, Runs) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the test program must run in UTF-8";
    Installation installation;
    testkit::checkCase(GetParam(), installation);
}

const testkit::Case thaiRows[] = {
    // First run there: a fresh key, and /res:deu stores.
    {"thai_folder_first_run", thai(false, nullptr), " /res:deu", testkit::storesFresh("DEU")},
    // An extension outside the code page, asked for on the command line: the
    // command line reaches the program in UTF-8 too, and the stored text is
    // the file's own.
    {"thai_folder_cyrillic_extension", thai(false, nullptr, false, true),
     std::string(" /silent /res:") + cyrillicExtension, testkit::storesFresh(cyrillicExtension)},
    // The dialog preselects the stored pack.
    {"thai_folder_dialog", thai(true, "FRA"), "",
     testkit::dialogSelecting("FRA").listing({0x0407, 0x040C})},
};
INSTANTIATE_TEST_SUITE_P(Thai, CodePageRows, ::testing::ValuesIn(thaiRows), testkit::NameRows());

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

// Without UTF-8 the program behaves as on older Windows: the Thai folder
// cannot be spelt, and the key can be neither read nor made.  The box names
// the program's path as its code page spells it, so only its message is
// checked.
TEST(CodePagesWithoutUtf8, ThaiFolderFailsAsBefore) {
    Installation installation;
    thai(false, nullptr, true)(installation);
    ASSERT_TRUE(installation.ready()) << installation.problems();
    int boxes = 0;
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\" /res:deu",
                     testkit::acceptErrorBoxMessage(contract::uniqueKeyFailed, &boxes));
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_EQ(installation.readGuide(), "") << "the guide file was written";
}

// Western letters ("Übersetzung für Büro"), in the copy without
// UTF-8: where the system's code page spells them exactly (1252, a German
// or English system), the path the program gets in that code page is its
// own, and /res:deu stores there on its first run as the program itself
// does; where it cannot (932), the system gives a look-alike and the key can
// be neither read nor made, code 3.  Which of the two, the platform says.
TEST(CodePagesWithoutUtf8, WesternFolderAsTheCodePageSpellsIt) {
    const char westernFolder[] = "\xC3\x9C"
                                 "bersetzung f\xC3\xBCr B\xC3\xBCro";
    Installation installation;
    installation.subfolder(westernFolder);
    ASSERT_TRUE(testkit::copyWithoutUtf8(testkit::builtProgramPath(), installation.program()))
        << "cannot put the copy without UTF-8 in place";
    installation.guide("");
    installation.pack("DEU", "de").pack("FRA", "fr");
    ASSERT_TRUE(installation.ready()) << installation.problems();

    const std::wstring folder = testkit::widen(installation.folderPath());
    BOOL usedDefault = FALSE;
    char spelt[MAX_PATH * 2] = {};
    WideCharToMultiByte(systemCodePage(), WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, spelt,
                        sizeof spelt, nullptr, &usedDefault);
    if (!usedDefault) {
        testkit::checkCase({"western_folder_without_utf8", [](Installation&) {}, " /res:deu",
                            testkit::storesFresh("DEU")},
                           installation);
        return;
    }
    int boxes = 0;
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\" /res:deu",
                     testkit::acceptErrorBoxMessage(contract::uniqueKeyFailed, &boxes));
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(boxes, 1) << "code page " << systemCodePage() << " cannot spell the folder";
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_EQ(installation.readGuide(), "") << "the guide file was written";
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
        WideCharToMultiByte(systemCodePage(), 0, wide, -1, plain, sizeof plain, nullptr, nullptr);
        WideCharToMultiByte(systemCodePage(), WC_NO_BEST_FIT_CHARS, wide, -1, exact, sizeof exact,
                            nullptr, &usedDefault);
        if (usedDefault && plain[1] == '\0' &&
            ((plain[0] >= 'a' && plain[0] <= 'z') || (plain[0] >= 'A' && plain[0] <= 'Z'))) {
            letter = candidate;
            lookAlike = plain[0];
            break;
        }
    }
    ASSERT_NE(letter, 0) << "cannot test: code page " << systemCodePage()
                         << " gives none of the letters tried as a look-alike";

    const std::wstring base = testkit::widen(installation_.folderPath());
    const std::wstring own = base + letter + L"pp\\";
    const std::wstring other = base + static_cast<wchar_t>(lookAlike) + L"pp\\";
    const std::string ownKey = testkit::freshGuid();
    const std::string otherKey = testkit::freshGuid();
    keys_.push_back(ownKey);
    keys_.push_back(otherKey);
    for (const std::wstring& folder : {own, other}) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) &&
                    writeWide(folder + L"X.lng", folder == own ? ownKey : otherKey) &&
                    copyWide(testkit::widen(testkit::fixturePath("de")), folder + L"X.DEU") &&
                    copyWide(testkit::widen(testkit::fixturePath("fr")), folder + L"X.FRA"))
            << "cannot lay out the two installations";
    }
    ASSERT_TRUE(copyWide(testkit::widen(withoutUtf8_), own + L"langselect.exe"));
    ASSERT_EQ(testkit::setSettingsValue(HKEY_CURRENT_USER, otherKey, REG_SZ, std::string("DEU", 4)),
              ERROR_SUCCESS);

    int boxes = 0;
    const testkit::RunResult result =
        testkit::watch(startWide(own + L"langselect.exe", L" /res:fra"), "look-alike folder",
                       testkit::acceptErrorBoxMessage(contract::uniqueKeyFailed, &boxes));
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_TRUE(testkit::storedExactly(otherKey, "DEU"))
        << "the other installation's choice changed";
    EXPECT_TRUE(testkit::nothingStored(ownKey));
    EXPECT_EQ(readWide(own + L"X.lng"), ownKey);
    EXPECT_EQ(readWide(other + L"X.lng"), otherKey);
}

// A language name with a letter outside ASCII (Norwegian Bokmål) shows as
// the platform words it, in both modes (in the system's code page, as far
// as that code page spells it).
class LanguageNames : public CodePages,
                      public ::testing::WithParamInterface<testkit::EncodingRow> {};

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
    // (Bokmål as Bokmal under code page 932).
    std::vector<std::wstring> expected = {norwegian, platformName(0x0407)};
    if (!utf8) {
        for (std::wstring& name : expected)
            name = throughCodePage(name, systemCodePage());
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

INSTANTIATE_TEST_SUITE_P(Encodings, LanguageNames, ::testing::ValuesIn(testkit::encodingRows),
                         testkit::NameRows());

} // namespace

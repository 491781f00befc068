// Text beyond the system's code page.  The program runs in UTF-8 where
// Windows offers it (its manifest's activeCodePage): a folder and stem that
// the code page cannot spell work, first run included; language names
// outside ASCII show as the platform words them; a caption too long for its
// buffer is cut between characters.  A copy of the program without
// activeCodePage shows what older Windows does.
#include "field_check.h"
#include "testkit_files.h"
#include "testkit_registry.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using testkit::Installation;

// Thai letters: no code page but Thai's own spells them.
const std::wstring thaiFolder = L"\u0E1C\u0E25\u0E34\u0E15\u0E20\u0E31\u0E13\u0E11\u0E4C";
const std::wstring thaiStem = L"\u0E44\u0E17\u0E22";

std::wstring wideOf(const std::string& ansi) {
    return testkit::widen(ansi);
}

bool copyWide(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

bool writeWide(const std::wstring& path, const std::string& bytes) {
    const LngFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.valid() &&
           WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

std::string readWide(const std::wstring& path) {
    const LngFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char bytes[512];
    DWORD read = 0;
    if (!file.valid() || !ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr))
        return "(unreadable)";
    return std::string(bytes, read);
}

// The manifest (RT_MANIFEST 1) of a program file, as text; empty when none.
std::string manifestOf(const std::string& program, WORD* language = nullptr) {
    const LngModule image(LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!image.valid())
        return std::string();
    WORD found = 0;
    EnumResourceLanguagesW(
        image.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD each, LONG_PTR out) -> BOOL {
            *reinterpret_cast<WORD*>(out) = each;
            return FALSE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    if (language != nullptr)
        *language = found;
    const HRSRC resource =
        FindResourceExW(image.get(), MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), found);
    const HGLOBAL loaded = resource ? LoadResource(image.get(), resource) : nullptr;
    if (loaded == nullptr)
        return std::string();
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(image.get(), resource));
}

// The program's manifest without its activeCodePage element, in a copy: the
// process then runs in the system's code page, as on Windows before 10 1903.
bool copyWithoutUtf8(const std::string& from, const std::string& to) {
    if (!testkit::copyFile(from, to))
        return false;
    WORD language = 0;
    std::string manifest = manifestOf(from, &language);
    if (manifest.empty())
        return false;
    const size_t begin = manifest.find("<activeCodePage");
    const size_t end = manifest.find("</activeCodePage>");
    if (begin == std::string::npos || end == std::string::npos)
        return true; // a program that never asked for UTF-8
    manifest.erase(begin, end + 17 - begin);
    const HANDLE update = BeginUpdateResourceA(to.c_str(), FALSE);
    if (update == nullptr)
        return false;
    const BOOL put = UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language,
                                     &manifest[0], static_cast<DWORD>(manifest.size()));
    return EndUpdateResourceW(update, !put) && put;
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

testkit::Started startWide(const std::wstring& program, const std::wstring& tail) {
    testkit::Started started;
    std::wstring line = L"\"" + program + L"\"" + tail;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &created)) {
        started.problem = "cannot start the program (error " + std::to_string(GetLastError()) + ")";
        return started;
    }
    started.process.reset(created.hProcess);
    started.processId = created.dwProcessId;
    CloseHandle(created.hThread);
    return started;
}

// Text of a window or a list entry, wide.
std::wstring wideText(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &ignored);
    return text;
}

std::vector<std::wstring> wideEntries(HWND dialog) {
    std::vector<std::wstring> entries;
    HWND list = GetDlgItem(dialog, contract::listBoxId);
    const LRESULT count = testkit::sendTimed(list, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        if (testkit::sendTimed(list, LB_GETTEXTLEN, static_cast<WPARAM>(i)) < 512)
            testkit::sendTimed(list, LB_GETTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Wide names as their character codes, for a failure message in any locale.
std::string codes(const std::vector<std::wstring>& names) {
    std::string text;
    for (const std::wstring& name : names) {
        text += "[";
        for (wchar_t c : name) {
            char code[8];
            snprintf(code, sizeof code, c < 0x80 ? "%c" : "\\u%04X", c);
            text += code;
        }
        text += "]";
    }
    return text;
}

std::wstring platformName(WORD language) {
    wchar_t name[256] = {};
    VerLanguageNameW(language, name, 256);
    return name;
}

class CodePages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(installation_.ready()) << installation_.problems();
        ASSERT_TRUE(testkit::displayCheck().works) << testkit::displayCheck().why;
        withoutUtf8_ = installation_.path("legacy.exe");
        ASSERT_TRUE(copyWithoutUtf8(installation_.program(), withoutUtf8_))
            << "cannot make a copy of the program without activeCodePage";
    }
    void TearDown() override {
        for (const std::string& key : keys_)
            testkit::deleteSettingsValue(HKEY_CURRENT_USER, key);
    }
    Installation installation_;
    std::string withoutUtf8_;
    std::vector<std::string> keys_;
};

// What Windows 10 1903 and later read: the element in the 2019 namespace,
// inside the application's windowsSettings.
TEST(Utf8Manifest, AsksForUtf8) {
    const std::string manifest = manifestOf(testkit::builtProgramPath());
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

std::ostream& operator<<(std::ostream& out, const EncodingRow& row) {
    return out << row.name;
}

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

// A caption of two letters and 130 double-byte characters (262 bytes in code
// page 932, 392 in UTF-8) is cut between characters to fit its 256-byte buffer.  Under the
// Japanese locale only; it changes the machine-wide caption and runs alone.
class SharedJapaneseCaption : public CodePages,
                              public ::testing::WithParamInterface<EncodingRow> {};

TEST_P(SharedJapaneseCaption, CutBetweenCharacters) {
    const testkit::RowScope scope(GetParam());
    ASSERT_EQ(GetACP(), 932u) << "needs the Japanese code page (LANG=ja_JP.UTF-8)";
    const bool utf8 = GetParam().utf8;
    // Two letters first, so that neither code page's cut falls on a character
    // boundary by chance.
    std::wstring title = L"Tx";
    for (int i = 0; i < 65; ++i)
        title += L"\u30A2\u8868"; // ア 表 (0x95 0x5C: its second byte a backslash)
    testkit::MachineValue saved(contract::titleValue);
    {
        LngKey settings;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, testkit::widen(contract::settingsKey).c_str(),
                                  0, nullptr, 0, KEY_SET_VALUE, nullptr, settings.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(settings.get(), testkit::widen(contract::titleValue).c_str(), 0,
                                 REG_SZ, reinterpret_cast<const BYTE*>(title.c_str()),
                                 static_cast<DWORD>((title.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // The most whole characters whose bytes in the program's code page fit 255.
    const UINT codePage = utf8 ? CP_UTF8 : 932;
    size_t fit = 0;
    for (int bytes = 0; fit < title.size(); ++fit) {
        bytes += WideCharToMultiByte(codePage, 0, &title[fit], 1, nullptr, 0, nullptr, nullptr);
        if (bytes > 255)
            break;
    }
    installation_.key();
    installation_.files("X.DEU=de");
    ASSERT_TRUE(installation_.ready()) << installation_.problems();
    const std::string program = utf8 ? installation_.program() : withoutUtf8_;
    std::wstring caption;
    const testkit::RunResult result =
        testkit::run(program, "\"" + program + "\"", [&](const testkit::SeenWindow& seen) {
            if (seen.kind != testkit::WindowKind::Dialog)
                return false;
            caption = wideText(seen.window);
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(caption.size(), fit) << "caption " << codes({caption});
    EXPECT_TRUE(caption == title.substr(0, fit)) << "caption " << codes({caption});
}

INSTANTIATE_TEST_SUITE_P(Encodings, SharedJapaneseCaption, ::testing::ValuesIn(encodingRows),
                         testkit::NameRows());

} // namespace

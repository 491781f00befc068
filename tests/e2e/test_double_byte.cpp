// Code page 932, the Japanese locale's, where these run alone: an
// installation whose folder and stem hold 表 (0x95 0x5C, the second byte a
// backslash), and a caption too long for its buffer, cut between double-byte
// characters (and between UTF-8 characters by the program as built).
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_wide.h"

#include "contract.h"

#include <gtest/gtest.h>

namespace {

using testkit::operator<<;

using testkit::Case;
using testkit::Installation;

const char table[] = "\x95\x5C"; // 表

// The folder 表 inside the installation's and the stem 表, with `files`
// (extensions only) as packs of that stem.
std::function<void(Installation&)>
doubleByte(std::vector<std::pair<const char*, const char*>> packs) {
    return [packs](Installation& installation) {
        installation.subfolder(std::string("a") + table).stem(table);
        installation.key();
        for (const auto& pack : packs)
            installation.pack(pack.first, pack.second);
    };
}

class DoubleByte : public ::testing::TestWithParam<Case> {};

TEST_P(DoubleByte, Runs) {
    ASSERT_EQ(GetACP(), 932u) << "needs the Japanese code page (LANG=ja_JP.UTF-8)";
    Installation installation;
    testkit::checkCase(GetParam(), installation);
}

const Case cases[] = {
    {"double_byte_res_deu", doubleByte({{"DEU", "de"}, {"CSY", "cs"}}), " /res:deu",
     testkit::stores("DEU")},
    {"double_byte_silent_one_pack", doubleByte({{"FRA", "fr"}}), " /silent",
     testkit::stores("FRA")},
    {"double_byte_dialog", doubleByte({{"DEU", "de"}, {"CSY", "cs"}, {"FRA", "fr"}}), "",
     testkit::dialogSelectingFirst().listing({0x0407, 0x0405, 0x040C})},
    {"double_byte_no_pack", doubleByte({}), "", testkit::box(contract::noPackInstalled)},
};
INSTANTIATE_TEST_SUITE_P(Packs, DoubleByte, ::testing::ValuesIn(cases), testkit::NameRows());

using testkit::codes;
using testkit::wideText;
using CodePages = testkit::CodePageTest;

// A caption of two letters and 130 double-byte characters (262 bytes in code
// page 932, 392 in UTF-8) is cut between characters to fit its 256-byte buffer.  Under the
// Japanese locale only; it changes the machine-wide caption and runs alone.
class SharedJapaneseCaption : public CodePages,
                              public ::testing::WithParamInterface<testkit::EncodingRow> {};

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

INSTANTIATE_TEST_SUITE_P(Encodings, SharedJapaneseCaption,
                         ::testing::ValuesIn(testkit::encodingRows), testkit::NameRows());

} // namespace

// Wide paths and texts for the tests of code pages: files written and read by
// their wide names, the program started by a wide path, a window's and a
// list's text as the platform holds it, and a copy of the program whose
// manifest does not ask for UTF-8 (the system's code page, as on Windows
// before 10 1903).  CodePageTest lays out an installation and that copy.
#pragma once

#include "testkit_cases.h"

#include <string>
#include <vector>

namespace testkit {

bool copyWide(const std::wstring& from, const std::wstring& to);
bool writeWide(const std::wstring& path, const std::string& bytes);
// "(unreadable)" when it cannot be read.
std::string readWide(const std::wstring& path);
// The manifest (RT_MANIFEST 1) of a program file, as text; empty when none.
std::string manifestOf(const std::string& program, WORD* language = nullptr);
// The program's manifest without its activeCodePage element, in a copy: the
// process then runs in the system's code page, as on Windows before 10 1903.
bool copyWithoutUtf8(const std::string& from, const std::string& to);
// The program started by its wide path, in its own folder, with `tail` after
// its quoted name.
Started startWide(const std::wstring& program, const std::wstring& tail);
// Text of a window, wide.
std::wstring wideText(HWND window);
// The entries of the dialog's list, wide and sorted.
std::vector<std::wstring> wideEntries(HWND dialog);
// Wide names as their character codes, for a failure message in any locale.
std::string codes(const std::vector<std::wstring>& names);
// The platform's name of `language`, wide.
std::wstring platformName(WORD language);

// Answers every error box whose text starts with the message of `code`,
// counting them in `boxes`: for a program whose path the box spells in a
// code page that cannot spell it, where the whole text cannot be foretold.
WindowHandler acceptErrorBoxMessage(int code, int* boxes);

// The program as built (UTF-8), and the copy without activeCodePage (the
// system's code page).
struct EncodingRow {
    RowName name;
    bool utf8;
};
extern const EncodingRow encodingRows[2];

// An installation, the program's copy without UTF-8 beside it, and the
// per-user values of the keys a test adds to keys_, removed at the end.
class CodePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(installation_.ready()) << installation_.problems();
        ASSERT_TRUE(displayCheck().works) << displayCheck().why;
        withoutUtf8_ = installation_.path("legacy.exe");
        ASSERT_TRUE(copyWithoutUtf8(installation_.program(), withoutUtf8_))
            << "cannot make a copy of the program without activeCodePage";
    }
    void TearDown() override {
        for (const std::string& key : keys_)
            deleteSettingsValue(HKEY_CURRENT_USER, key);
    }
    Installation installation_;
    std::string withoutUtf8_;
    std::vector<std::string> keys_;
};

} // namespace testkit

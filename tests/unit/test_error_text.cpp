// The reporter's table and the box text, built without showing a box.
#include "lang_error.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

const char exe[] = "C:\\inst\\langselect.exe";

std::string expected(const std::string& message) {
    return message + "\nCurrent module:" + exe + "\nBasePath extract from HINSTANCE = " + exe +
           " (HINSTANCE=0)";
}

TEST(ErrorText, EveryCodeOfTheTable) {
    struct {
        int code;
        const char* message;
    } rows[] = {
        {0, "Unknown error"},
        {1, "Language enumeration guide file not found! (extension: .lng)"},
        {2, "Failed to start language setting application!"},
        {3, "Error when generating unique registry key!"},
        {4, "Error enumerating language packs!"},
        {5, "No language pack instaled!"},
        {6, "Error when writing extension to registry!"},
        {7, "Failed to load resources!"},
        {8, "GuideFile and DefaultResources(.dll) are missing!"},
        {9, "Failed to load resource file: pack.dll"},
        {11, "Unknown error"},
        {-1, "Unknown error"},
        {-2147467259, "Unknown error"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        char text[lngErrorTextSize];
        lngFormatErrorText(text, sizeof text, rows[i].code, "pack.dll", exe, exe);
        EXPECT_EQ(std::string(text), expected(rows[i].message)) << "row " << i;
    }
}

TEST(ErrorText, ModuleNotFoundShowsTheHandle) {
    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, 10, reinterpret_cast<const void*>(0x1234), exe, exe);
    const std::string shown(text);
    EXPECT_EQ(shown.rfind("Failed to locate module (HINSTANCE=", 0), 0u) << shown;
    EXPECT_NE(shown.find("1234) for which to load load resource in resInitFromModule\n"),
              std::string::npos)
        << shown;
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
    EXPECT_EQ(strlen(guarded.text), lngErrorTextSize - 1);
    EXPECT_EQ(std::string(guarded.text).rfind("No language pack instaled!\nCurrent module:ppp", 0),
              0u);
    for (char c : guarded.canary)
        ASSERT_EQ(c, 0x3C);
}

TEST(ErrorText, MissingModulePathShowsEmpty) {
    char text[lngErrorTextSize];
    lngFormatErrorText(text, sizeof text, 4, nullptr, "", "");
    EXPECT_STREQ(text, "Error enumerating language packs!\nCurrent module:\nBasePath extract from "
                       "HINSTANCE =  (HINSTANCE=0)");
}

} // namespace

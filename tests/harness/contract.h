// The values langselect.exe promises to the outside world, written down once
// for the tests.  Never include the program's headers here: a wrong id, style
// or text in the program must make a test fail, not agree with it.
#pragma once

#include <cstdint>

namespace contract {

// Resource ids.
constexpr int dialogId = 129;       // the selection dialog's template
constexpr int listBoxId = 1001;     // the list of language names
constexpr int okButtonId = 1;       // IDOK
constexpr int appIconGroup = 107;   // application icon: 32x32 and 16x16 images
constexpr int smallIconGroup = 108; // one 16x16 image, loaded by no code
constexpr int iconBitsPerPixel = 4; // 16 colours

// The template's resource language: LANG_NEUTRAL, SUBLANG_DEFAULT.
constexpr std::uint16_t templateLanguage = 0x0400;

// Styles of the plain (not extended) template; no extended styles anywhere.
// Dialog: popup, caption, system menu, modal frame, centred, set font.
constexpr std::uint32_t dialogStyle = 0x80C808C0;
constexpr std::uint32_t buttonStyle = 0x50010001;  // child, visible, tab stop, default push button
constexpr std::uint32_t listBoxStyle = 0x50A10103; // child, visible, border, vscroll, tab stop,
                                                   // sort, notify, no integral height

// Placement in dialog units: x, y, width, height.
struct Rect {
    short x, y, cx, cy;
};
constexpr Rect dialogRect = {0, 0, 141, 131};
constexpr Rect buttonRect = {7, 110, 127, 14}; // first item
constexpr Rect listBoxRect = {7, 7, 127, 94};  // second item
constexpr const char* dialogFont = "MS Sans Serif";
constexpr short dialogFontPoints = 8;
constexpr const char* buttonText = "OK";

// Error reporter: message of each code 1..10, then the text for any other code.
constexpr const char* messages[] = {
    "Language enumeration guide file not found! (extension: %s)",
    "Failed to start language setting application!",
    "Error when generating unique registry key!",
    "Error enumerating language packs!",
    "No language pack instaled!",
    "Error when writing extension to registry!",
    "Failed to load resources!",
    "GuideFile and DefaultResources(.dll) are missing!",
    "Failed to load resource file: %s",
    "Failed to locate module (HINSTANCE=%p) for which to load load resource in "
    "resInitFromModule",
};
constexpr int messageCount = 10;
// The codes this program raises.
constexpr int guideFileNotFound = 1;
constexpr int uniqueKeyFailed = 3;
constexpr int enumerationFailed = 4;
constexpr int noPackInstalled = 5;
constexpr int writeExtensionFailed = 6;
constexpr const char* message(int code) {
    return messages[code - 1];
}
constexpr const char* unknownError = "Unknown error";

// The module lines that follow every message.
constexpr const char* currentModuleLine = "\nCurrent module:";
constexpr const char* basePathLine = "\nBasePath extract from HINSTANCE = ";
constexpr const char* instanceSuffix = " (HINSTANCE=%i)"; // formatted with 0
constexpr std::uint32_t errorBoxStyle = 0x10;             // MB_ICONERROR | MB_OK

// Registry: per user a value named by the unique key; machine-wide the two below.
constexpr const char* settingsKey = "SOFTWARE\\KAVLO\\Language";
constexpr const char* defaultLanguageValue = "deflanguage";
constexpr const char* titleValue = "QueltoTitle";
// Where Group Policy puts the two machine-wide values; read before the above.
constexpr const char* policyKey = "SOFTWARE\\Policies\\KAVLO\\Language";

// Guide file and command line.
constexpr const char* guideExtension = ".lng";
constexpr const char* silentOption = "/silent";
constexpr const char* resOption = "/res:";
constexpr int guideKeyMinLength = 10; // shorter keys are not keys
constexpr int freshKeyLength = 38;    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

// Exit codes as a Win32 parent reads them.
constexpr std::uint32_t exitSuccess = 0;
constexpr std::uint32_t exitFailure = 0xFFFFFFFF;

// Text buffers, terminating NUL included.
constexpr int pathSize = 260;
constexpr int textSize = 256; // keys, extensions, registry values, captions
constexpr int nameSize = 128; // language names

} // namespace contract

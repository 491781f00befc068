// Start-up of langselect.exe from outside: the failures it shows, the
// automatic choice, the command line and the guide file's key.
#include "e2e_checks.h"

#include <gtest/gtest.h>

namespace {

using lng::Installation;
using lng::RunResult;

enum class Guide { None, Folder, Key };

struct FailureCase {
    Guide guide;
    const char* files;
    const char* tail;
    const char* message; // the box's message; nullptr: no window at all
};

const FailureCase failureCases[] = {
    {Guide::None, "X.DEU=de", "", lng::uniqueKeyFailed},
    {Guide::None, "X.DEU=de", " /silent", nullptr},
    {Guide::None, "X.DEU=de", " /res:deu /SILENT", nullptr},
    {Guide::Folder, "X.DEU=de", "", lng::uniqueKeyFailed}, // X.lng is a folder
    {Guide::Folder, "X.DEU=de", " /Silent", nullptr},
    {Guide::Key, "X.TXT=text Y.DEU=de X.NOV=nolang", "", lng::noPackInstalled},
    {Guide::Key, "X.TXT=text Y.DEU=de X.NOV=nolang", " /silent", lng::noPackInstalled},
    {Guide::Key, "", " /res:deu", lng::noPackInstalled},
};

TEST(StartupFailure, ShowsTheBoxOfItsCodeOrNothing) {
    for (size_t i = 0; i < sizeof failureCases / sizeof failureCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const FailureCase& row = failureCases[i];
        Installation installation;
        std::string key;
        if (row.guide == Guide::Key)
            key = installation.writeFreshKey();
        if (row.guide == Guide::Folder)
            installation.makeFolder("X.lng");
        e2e::addFiles(installation, row.files);

        int boxes = 0;
        const RunResult result =
            lng::run(installation, "\"{exe}\"" + std::string(row.tail),
                     row.message == nullptr
                         ? lng::WindowHandler()
                         : lng::acceptErrorBox([&](const lng::ErrorBoxView& box) {
                               ++boxes;
                               lng::expectErrorBox(box, row.message, installation.program());
                           }));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.windows.size(), row.message == nullptr ? 0u : 1u);
        EXPECT_EQ(boxes, row.message == nullptr ? 0 : 1);
        EXPECT_EQ(result.exitCode, lng::exitFailure);
        if (!key.empty()) {
            EXPECT_EQ(lng::storedValue(key), "(none)");
        }
    }
}

// In the command lines, {exe} is the installation's copy of the program.
struct ChoiceCase {
    const char* files;
    const char* storedBefore; // nullptr: nothing stored
    const char* commandLine;
    const char* stored; // stored without any window; nullptr: ends at the dialog
};

const ChoiceCase choiceCases[] = {
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /res:deu", "DEU"},
    {"X.Deu=de X.CSY=cs", nullptr, "\"{exe}\" /res:DEU", "Deu"}, // the file's own case
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /RES:Csy", "CSY"},
    {"X.DEU=de X.CSY=cs", "CSY", "\"{exe}\" /res:deu", "DEU"},
    {"X.FRA=fr", nullptr, "\"{exe}\" /SiLeNt", "FRA"},
    {"X.FRA=fr", nullptr, "\"{exe}\" /silently", "FRA"},
    {"X.DEU=de", nullptr, "\"{exe}\" /silent /res:xyz", "DEU"},    // unmatched: the one pack
    {"X.DEU=de", nullptr, "\"{exe}\" /res:de/silent", "DEU"},      // silent, value de/silent
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /res:xyz", nullptr}, // unmatched: dialog
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /res:", nullptr},
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /res: deu", nullptr},
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" \"/res:deu\"", nullptr}, // value deu"
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\" /res:csy /res:deu", "CSY"},
    {"X.DEU=de X.CSY=cs", "DEU", "\"{exe}\"", nullptr},
    // The program's own name is never searched for options.
    {"X.DEU=de X.CSY=cs", nullptr, "\"{exe}\"/res:deu", nullptr},
    {"X.DEU=de", nullptr, "/silent", nullptr},
    {"X.DEU=de X.CSY=cs", nullptr, "\"C:\\a /res:deu\\langselect.exe\" /res:csy", "CSY"},
};

TEST(AutomaticChoice, StoresThePackOrGoesOnToTheDialog) {
    for (size_t i = 0; i < sizeof choiceCases / sizeof choiceCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const ChoiceCase& row = choiceCases[i];
        Installation installation;
        const std::string key = installation.writeFreshKey();
        e2e::addFiles(installation, row.files);
        if (row.storedBefore != nullptr)
            lng::setUserValue(key, row.storedBefore);

        if (row.stored == nullptr) {
            e2e::expectDialogThenOk(installation, key, row.commandLine, row.storedBefore);
            continue;
        }
        const RunResult result = lng::run(installation, row.commandLine);
        EXPECT_TRUE(result.noWindow());
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(lng::storedValue(key), row.stored);
    }
}

const char keyMark[] = "%KEY%"; // stands for a fresh GUID key

struct GuideCase {
    std::string content;
    std::string key; // the key the content gives; empty: a fresh one is written
};

const GuideCase guideCases[] = {
    {"", ""},
    {std::string(keyMark) + "\r\n", keyMark},
    {std::string(keyMark) + " and more\r\nnext line", std::string(keyMark) + " and more"},
    {"short key", ""}, // 9 characters
    {"\xEF\xBB\xBF" + std::string(keyMark), ""},
    {std::string("{\0A\0B\0C\0D\0E\0F\0G\0H\0I\0J\0", 22), ""},
    {std::string(300, 'k'), std::string(255, 'k')},
};

std::string withKey(std::string text, const std::string& key) {
    const size_t at = text.find(keyMark);
    return at == std::string::npos ? text : text.replace(at, sizeof keyMark - 1, key);
}

TEST(GuideFile, KeyIsReadOrWrittenFresh) {
    for (size_t i = 0; i < sizeof guideCases / sizeof guideCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Installation installation;
        const std::string fresh = lng::freshGuid();
        const std::string content = withKey(guideCases[i].content, fresh);
        installation.writeGuide(content);
        installation.pack("DEU", "de");

        const RunResult result = lng::run(installation, "\"{exe}\" /res:deu");
        EXPECT_TRUE(result.noWindow());
        EXPECT_EQ(result.exitCode, 0u);
        const std::string after = installation.readGuide();
        if (guideCases[i].key.empty()) {
            EXPECT_TRUE(lng::isRegistryGuid(after)) << "guide file now holds: " << after;
            EXPECT_EQ(lng::storedValue(after), "DEU");
        } else {
            EXPECT_EQ(after, content) << "the guide file was changed";
            EXPECT_EQ(lng::storedValue(withKey(guideCases[i].key, fresh)), "DEU");
        }
    }
}

TEST(GuideFile, TwoInstallationsKeepSeparateChoices) {
    Installation first;
    Installation second;
    const std::string firstKey = first.writeFreshKey();
    const std::string secondKey = second.writeFreshKey();
    for (Installation* installation : {&first, &second}) {
        installation->pack("DEU", "de");
        installation->pack("CSY", "cs");
    }
    EXPECT_TRUE(lng::run(first, "\"{exe}\" /res:deu").noWindow());
    EXPECT_TRUE(lng::run(second, "\"{exe}\" /res:csy").noWindow());
    EXPECT_EQ(lng::storedValue(firstKey), "DEU");
    EXPECT_EQ(lng::storedValue(secondKey), "CSY");
}

} // namespace

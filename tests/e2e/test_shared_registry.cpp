// Cases that change the machine-wide values or the per-user key as a whole;
// this suite runs alone (RUN_SERIAL), so they are seen by no other test.
#include "e2e_checks.h"

#include <gtest/gtest.h>

namespace {

const char defaultLanguage[] = "deflanguage";
const char titleValue[] = "QueltoTitle";

struct DefaultCase {
    const char* deflanguage; // nullptr: no value
    const char* files;
    const char* tail;
    const char* stored; // stored without a window; nullptr: the dialog
};

const DefaultCase defaultCases[] = {
    {"csy", "X.DEU=de X.CSY=cs", " /silent", "CSY"},
    {"CSY", "X.DEU=de X.csy=cs", " /silent", "csy"}, // the file's own case
    {"csy", "X.DEU=de X.CSY=cs", " /res:deu", "DEU"},
    {"csy", "X.DEU=de X.CSY=cs", " /silent /res:xyz", nullptr}, // not read with /res:
    {"csy", "X.DEU=de X.CSY=cs", "", nullptr},                  // nor without options
    {"ita", "X.DEU=de X.CSY=cs", " /silent", nullptr},
    {"ita", "X.DEU=de", " /silent", "DEU"},
    {nullptr, "X.DEU=de X.CSY=cs", " /silent", nullptr},
};

TEST(SharedRegistry, DefaultLanguageOnlyWithoutRes) {
    for (size_t i = 0; i < sizeof defaultCases / sizeof defaultCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const DefaultCase& row = defaultCases[i];
        lng::MachineValue value(defaultLanguage);
        if (row.deflanguage != nullptr)
            value.set(row.deflanguage);
        else
            value.remove();
        lng::Installation installation;
        const std::string key = installation.writeFreshKey();
        e2e::addFiles(installation, row.files);

        const std::string commandLine = "\"{exe}\"" + std::string(row.tail);
        if (row.stored == nullptr) {
            e2e::expectDialogThenOk(installation, key, commandLine);
            continue;
        }
        const lng::RunResult result = lng::run(installation, commandLine);
        EXPECT_TRUE(result.noWindow());
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(lng::storedValue(key), row.stored);
    }
}

struct TitleCase {
    bool present;
    std::string bytes; // the value's bytes, exactly
    std::string caption;
};

const TitleCase titleCases[] = {
    {true, std::string("Choose a language", 18), "Choose a language"},
    {false, "", ""},
    {true, std::string(1, '\0'), ""},
    {true, std::string(299, 't') + '\0', std::string(255, 't')}, // 300 bytes: cut
    {true, "Title", "Title"},                                    // stored without its NUL
};

TEST(SharedRegistry, CaptionFromQueltoTitle) {
    for (size_t i = 0; i < sizeof titleCases / sizeof titleCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const TitleCase& row = titleCases[i];
        lng::MachineValue value(titleValue);
        if (row.present)
            value.setBytes(row.bytes);
        else
            value.remove();
        lng::Installation installation;
        installation.writeFreshKey();
        installation.pack("DEU", "de");

        const lng::RunResult result =
            lng::run(installation, "\"{exe}\"", lng::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_EQ(lng::readDialog(dialog).caption, row.caption);
                     }));
        EXPECT_EQ(result.windows.size(), 1u);
        EXPECT_EQ(result.exitCode, 0u);
    }
}

// The vendor key made volatile: the program's store of its choice fails.
struct WriteFailureCase {
    const char* files;
    const char* tail;
};

const WriteFailureCase writeFailureCases[] = {
    {"X.DEU=de", " /silent"}, {"X.DEU=de", " /silent /res:deu"}, // step 8 fails, then the fallback
};

TEST(SharedRegistry, SilentSinglePackWriteFailureShowsCode6) {
    for (size_t i = 0; i < sizeof writeFailureCases / sizeof writeFailureCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        lng::Installation installation;
        const std::string key = installation.writeFreshKey();
        e2e::addFiles(installation, writeFailureCases[i].files);
        lng::VolatileVendorKey volatileKey;

        int boxes = 0;
        const lng::RunResult result = lng::run(
            installation, "\"{exe}\"" + std::string(writeFailureCases[i].tail),
            lng::acceptErrorBox([&](const lng::ErrorBoxView& box) {
                ++boxes;
                lng::expectErrorBox(box, lng::writeExtensionFailed, installation.program());
            }));
        volatileKey.restore();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(result.windows.size(), 1u);
        EXPECT_EQ(result.exitCode, lng::exitFailure);
        EXPECT_EQ(lng::storedValue(key), "(none)");
    }
}

TEST(SharedRegistry, FailedAutomaticStoreOpensDialogWhoseStoreFailsToo) {
    lng::Installation installation;
    const std::string key = installation.writeFreshKey();
    installation.pack("DEU", "de");
    installation.pack("CSY", "cs");
    lng::VolatileVendorKey volatileKey;
    const std::string first = e2e::sortedNames({0x0407, 0x0405})[0];
    e2e::expectFailedStoreThenRetry(installation, key, "\"{exe}\" /res:deu",
                                    {[] {}, [&] { volatileKey.restore(); }},
                                    first == lng::languageName(0x0407) ? "DEU" : "CSY");
}

} // namespace

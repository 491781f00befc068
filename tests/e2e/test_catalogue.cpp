// Which files of an installation folder langselect.exe takes as packs.
#include "e2e_checks.h"

#include <gtest/gtest.h>

namespace {

struct CatalogueCase {
    const char* guide; // name of the guide file
    const char* files;
    const char* tail;
    const char* stored;                // stored without a window; nullptr: the dialog
    std::vector<WORD> dialogLanguages; // the languages the dialog must list
};

const CatalogueCase catalogueCases[] = {
    {"X.LNG", "X.DEU=de", " /silent", "DEU", {}},
    {"X.lng", "X.DEU=de X.z.lng=fr", " /silent", "DEU", {}}, // a .lng is never a pack
    {"X.lng", "X.DEU=de X.TXT=text", " /silent", "DEU", {}},
    {"X.lng", "X.DEU=de X.NOV=nolang", " /silent", "DEU", {}},
    {"X.lng", "X.DEU=de X.SHT=short", " /silent", "DEU", {}}, // translation under 4 bytes
    {"X.lng", "X.DEU=de X.CSY=folder", " /silent", "DEU", {}},
    {"X.lng", "X.DEU=de X=cs", " /silent", "DEU", {}}, // no extension at all
    {"X.lng", "Y.DEU=de X.CSY=cs", " /silent", "CSY", {}},
    {"X.lng", "X.a.DEU=fr X.CSY=cs", " /res:deu", "DEU", {}},
    {"X.lng", "X.DEU.bak=de", " /res:bak", "bak", {}},
    {"X.lng", "X.DEU=de X.a.deu=fr", " /silent", nullptr, {0x0407, 0x040C}}, // both kept
    {"X.lng", "X.DEU=de X.TWO=pair", " /silent", nullptr, {0x0407, 0x040C}}, // first pair
};

TEST(Catalogue, TakesOnlyPacksOfTheStem) {
    for (size_t i = 0; i < sizeof catalogueCases / sizeof catalogueCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const CatalogueCase& row = catalogueCases[i];
        lng::Installation installation;
        const std::string key = installation.writeFreshKey(row.guide);
        e2e::addFiles(installation, row.files);

        const std::string commandLine = "\"{exe}\"" + std::string(row.tail);
        if (row.stored != nullptr) {
            const lng::RunResult result = lng::run(installation, commandLine);
            EXPECT_TRUE(result.noWindow());
            EXPECT_EQ(result.exitCode, 0u);
            EXPECT_EQ(lng::storedValue(key), row.stored);
            continue;
        }
        const lng::RunResult result = lng::run(
            installation, commandLine, lng::acceptDialogWithOk([&](HWND dialog) {
                EXPECT_EQ(lng::readDialog(dialog).entries, e2e::sortedNames(row.dialogLanguages));
            }));
        EXPECT_EQ(result.windows.size(), 1u);
        EXPECT_EQ(result.exitCode, 0u);
    }
}

} // namespace

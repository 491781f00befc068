// The selection dialog of langselect.exe, driven from outside.
#include "e2e_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Pack {
    const char* extension;
    const char* fixture;
    WORD language;
};

// Catalogue order (the directory's) is CSY, DEU, FRA: not the names' order.
const Pack threePacks[] = {{"FRA", "fr", 0x040C}, {"DEU", "de", 0x0407}, {"CSY", "cs", 0x0405}};

// An installation with the three packs; `names` gets the list the dialog must
// show and `extensionOf` maps a listed name to its pack's extension.
struct ThreePackInstallation {
    lng::Installation installation;
    std::string key;
    std::vector<std::string> names;

    ThreePackInstallation() {
        key = installation.writeFreshKey();
        std::vector<WORD> languages;
        for (const Pack& pack : threePacks) {
            installation.pack(pack.extension, pack.fixture);
            languages.push_back(pack.language);
        }
        names = e2e::sortedNames(languages);
    }

    std::string extensionOf(const std::string& name) const {
        for (const Pack& pack : threePacks) {
            if (lng::languageName(pack.language) == name)
                return pack.extension;
        }
        return "(no pack)";
    }

    int indexOf(const char* extension) const {
        for (size_t i = 0; i < names.size(); ++i) {
            if (extensionOf(names[i]) == extension)
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST(Dialog, SortedNamesDifferFromCatalogueOrder) {
    // Guards the cases below: sorting must change the order of the packs.
    ThreePackInstallation three;
    WIN32_FIND_DATAA entry;
    const LngFind search(FindFirstFileA(three.installation.path("X.*").c_str(), &entry));
    ASSERT_NE(search.get(), INVALID_HANDLE_VALUE);
    std::vector<std::string> catalogue;
    do {
        for (const Pack& pack : threePacks) {
            if (three.installation.stem() + "." + pack.extension == entry.cFileName)
                catalogue.push_back(lng::languageName(pack.language));
        }
    } while (FindNextFileA(search.get(), &entry));
    ASSERT_EQ(catalogue.size(), 3u);
    EXPECT_NE(catalogue, three.names);
}

struct SelectionCase {
    const char* storedBefore; // nullptr: nothing stored
    const char* selected;     // extension of the preselected entry; nullptr: entry 0
    const char* pick;         // extension chosen before OK; nullptr: OK at once
    const char* stored;       // stored by OK; nullptr: the extension of entry 0
};

const SelectionCase selectionCases[] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"DEU", "DEU", nullptr, "DEU"},
    {"deu", "DEU", nullptr, "DEU"}, // the pack's own case is stored
    {"FRA", "FRA", "CSY", "CSY"},
    {"ITA", nullptr, "FRA", "FRA"}, // no pack has the stored extension
};

TEST(Dialog, ListsSortedNamesSelectsStoredAndStoresOk) {
    for (size_t i = 0; i < sizeof selectionCases / sizeof selectionCases[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const SelectionCase& row = selectionCases[i];
        ThreePackInstallation three;
        if (row.storedBefore != nullptr)
            lng::setUserValue(three.key, row.storedBefore);

        const lng::RunResult result =
            lng::run(three.installation, "\"{exe}\"", lng::acceptDialogWithOk([&](HWND dialog) {
                         const lng::DialogView view = lng::readDialog(dialog);
                         EXPECT_EQ(view.entries, three.names);
                         EXPECT_EQ(view.selected, row.selected ? three.indexOf(row.selected) : 0);
                         if (row.pick != nullptr)
                             lng::selectEntry(dialog, three.indexOf(row.pick));
                     }));
        EXPECT_EQ(result.windows.size(), 1u);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(lng::storedValue(three.key),
                  row.stored ? row.stored : three.extensionOf(three.names[0]));
    }
}

TEST(Dialog, OkWithNoEntrySelectedStoresNothing) {
    ThreePackInstallation three;
    lng::setUserValue(three.key, "FRA");
    const lng::RunResult result = lng::run(
        three.installation, "\"{exe}\"", lng::acceptDialogWithOk([&](HWND dialog) {
            lng::selectEntry(dialog, -1);
            EXPECT_EQ(lng::readDialog(dialog).selected, -1);
        }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(lng::storedValue(three.key), "FRA");
}

struct CloseAttempt {
    bool toList; // posted to the list (keyboard) rather than sent to the dialog
    UINT message;
    WPARAM wParam;
};

const CloseAttempt closeAttempts[] = {
    {false, WM_COMMAND, IDCANCEL},
    {false, WM_CLOSE, 0},
    {false, WM_SYSCOMMAND, SC_CLOSE},
    {true, WM_KEYDOWN, VK_ESCAPE},
};

TEST(Dialog, CancelAndCloseLeaveItOpen) {
    ThreePackInstallation three;
    int lastIndex = 0;
    const lng::RunResult result =
        lng::run(three.installation, "\"{exe}\"", lng::acceptDialogWithOk([&](HWND dialog) {
                     for (size_t i = 0; i < sizeof closeAttempts / sizeof closeAttempts[0]; ++i) {
                         const CloseAttempt& row = closeAttempts[i];
                         if (row.toList)
                             PostMessageW(GetDlgItem(dialog, 1001), row.message, row.wParam, 0);
                         else
                             EXPECT_TRUE(lng::sendAndWait(dialog, row.message, row.wParam, 0))
                                 << "row " << i;
                         // Whatever the message posted in turn is handled before this returns.
                         lastIndex = static_cast<int>(i % three.names.size());
                         EXPECT_TRUE(lng::drainDialogQueue(dialog, lastIndex)) << "row " << i;
                         EXPECT_TRUE(lng::isShown(dialog)) << "row " << i;
                     }
                 }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(lng::storedValue(three.key), three.extensionOf(three.names[lastIndex]));
}

enum class Fault { HoldGuideOpen, RemoveGuide };

TEST(Dialog, FailedStoreShowsBoxAndKeepsDialog) {
    for (Fault fault : {Fault::HoldGuideOpen, Fault::RemoveGuide}) {
        SCOPED_TRACE("row " + std::to_string(static_cast<int>(fault)));
        ThreePackInstallation three;
        const std::string guide = three.installation.guidePath();
        const std::string content = three.installation.readGuide();
        LngFile held;
        e2e::StoreFault storeFault;
        if (fault == Fault::HoldGuideOpen) {
            storeFault.apply = [&] {
                held.reset(CreateFileA(guide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
                EXPECT_NE(held.get(), INVALID_HANDLE_VALUE);
            };
            storeFault.lift = [&] { held.reset(); };
        } else {
            storeFault.apply = [&] { EXPECT_TRUE(DeleteFileA(guide.c_str())); };
            storeFault.lift = [&] { EXPECT_TRUE(lng::writeFile(guide, content)); };
        }
        e2e::expectFailedStoreThenRetry(three.installation, three.key, "\"{exe}\"", storeFault,
                                        three.extensionOf(three.names[0]));
    }
}

} // namespace

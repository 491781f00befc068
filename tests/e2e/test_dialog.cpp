// The selection dialog of langselect.exe, driven from outside: its list, the
// preselected entry and whether it is in sight, OK, what does not close it,
// a store that fails (each fault with each way out), its focus and its
// caption.  Suites named Shared… change the machine-wide values or the
// settings keys, or need the screen to themselves, and CTest runs them alone.
#include "testkit_cases.h"
#include "testkit_drive.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <set>

namespace {

using testkit::operator<<;

using testkit::DialogView;
using testkit::Installation;
using testkit::RunResult;

// Catalogue order (the directory's) is CSY, DEU, FRA: not the names' order,
// or the rows on these packs cannot tell a sorted list from an unsorted one.
struct ThreePacks {
    Installation installation;
    std::string key;
    std::vector<std::string> names; // as the dialog must list them

    ThreePacks() {
        key = installation.key();
        installation.files("X.FRA=fr X.DEU=de X.CSY=cs");
        names = testkit::sortedNames({0x040C, 0x0407, 0x0405});
        std::vector<std::string> catalogue;
        for (const std::string& name : installation.searchOrder("X.*")) {
            const WORD language = installation.languageOf(name.substr(2));
            if (language != 0)
                catalogue.push_back(testkit::languageName(language));
        }
        if (catalogue.size() != 3 || catalogue == names)
            ADD_FAILURE() << "cannot test: the platform's catalogue order of the three packs, "
                          << testing::PrintToString(catalogue)
                          << ", is their sorted names' order too";
    }
    std::string extensionAt(int index) const {
        return index >= 0 && static_cast<size_t>(index) < names.size()
                   ? installation.extensionNamed(names[static_cast<size_t>(index)])
                   : "(no entry)";
    }
    int indexOf(const std::string& extension) const {
        for (size_t i = 0; i < names.size(); ++i) {
            if (extensionAt(static_cast<int>(i)) == extension)
                return static_cast<int>(i);
        }
        return -1;
    }
};

struct Selection {
    testkit::RowName name;
    const char* storedBefore; // nullptr: nothing stored
    const char* selected;     // extension of the preselected entry; nullptr: entry 0
    const char* pick;         // extension chosen before OK; nullptr: OK at once
};

const Selection selections[] = {
    {"nothing_stored", nullptr, nullptr, nullptr},
    {"stored_deu", "DEU", "DEU", nullptr},
    {"stored_lower_deu", "deu", "DEU", nullptr}, // the pack's own case is stored
    {"stored_fra_pick_csy", "FRA", "FRA", "CSY"},
    {"stored_unknown_pick_fra", "ITA", nullptr, "FRA"}, // no pack has the stored extension
};

class DialogSelection : public ::testing::TestWithParam<Selection> {};

TEST_P(DialogSelection, ListsSortedNamesSelectsStoredAndStoresOk) {
    const Selection& row = GetParam();
    const testkit::RowScope scope(row);
    ThreePacks three;
    if (row.storedBefore != nullptr)
        three.installation.stored(row.storedBefore);
    int stored = -1;
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         const DialogView view = testkit::readDialog(dialog);
                         EXPECT_EQ(view.entries, three.names) << "the names in sorted order";
                         EXPECT_EQ(view.selected, row.selected ? three.indexOf(row.selected) : 0)
                             << "preselected entry";
                         stored = row.pick != nullptr ? three.indexOf(row.pick) : view.selected;
                         if (row.pick != nullptr)
                             testkit::selectEntry(dialog, stored);
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(three.key, three.extensionAt(stored)));
}

INSTANTIATE_TEST_SUITE_P(StoredChoice, DialogSelection, ::testing::ValuesIn(selections),
                         testkit::NameRows());

// The German pack with the language of its translation changed to
// `language`; empty when the fixture has no German translation to change.
std::string packOfLanguage(WORD language) {
    std::string bytes = testkit::readFile(testkit::fixturePath("de"));
    const std::string key("T\0r\0a\0n\0s\0l\0a\0t\0i\0o\0n\0", 22);
    const size_t at = bytes.find(key);
    const size_t value = at == std::string::npos ? at : bytes.find("\x07\x04\xB0\x04", at);
    if (value == std::string::npos)
        return std::string();
    bytes[value] = static_cast<char>(language & 0xFF);
    bytes[value + 1] = static_cast<char>(language >> 8);
    return bytes;
}

// Twenty languages whose names differ and are plain ASCII (code page 932
// spells them too), in an order that is not the names'.
const WORD twentyLanguages[] = {0x0413, 0x0401, 0x040E, 0x0405, 0x0415, 0x0408, 0x0402,
                                0x0410, 0x0403, 0x040B, 0x0404, 0x0412, 0x0406, 0x040F,
                                0x0407, 0x040D, 0x0409, 0x0411, 0x040A, 0x040C};

// Whether the selected entry of the dialog's list lies inside the list's
// visible rows, as read from outside.
::testing::AssertionResult selectionInSight(HWND dialog) {
    HWND list = GetDlgItem(dialog, contract::listBoxId);
    const LRESULT selected = testkit::sendTimed(list, LB_GETCURSEL);
    const LRESULT top = testkit::sendTimed(list, LB_GETTOPINDEX);
    RECT item = {};
    RECT client = {};
    if (selected < 0 || !GetClientRect(list, &client) ||
        testkit::sendTimed(list, LB_GETITEMRECT, static_cast<WPARAM>(selected),
                           reinterpret_cast<LPARAM>(&item)) == LB_ERR)
        return ::testing::AssertionFailure() << "no selection, or its rectangle cannot be read";
    if (item.top >= client.top && item.bottom <= client.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "entry " << selected << " is selected, rows " << item.top << " to " << item.bottom
           << " of a list showing 0 to " << client.bottom << " from entry " << top;
}

// A stored choice in sight: with many packs, whichever is stored, the dialog
// opens with its entry selected and scrolled into the list's visible rows.
struct ManyPacks {
    testkit::RowName name;
    int packs;                 // languages repeat every twenty packs
    std::vector<int> storedAt; // catalogue positions of the stored choices tried
};

std::vector<int> everyPosition(int count) {
    std::vector<int> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back(i);
    return positions;
}

const ManyPacks manyPacks[] = {
    {"packs_20", 20, everyPosition(20)},
    {"packs_1000", 1000, {0, 1, 7, 250, 500, 998, 999}},
};

class DialogSelectionInSight : public ::testing::TestWithParam<ManyPacks> {};

TEST_P(DialogSelectionInSight, WhenTheDialogOpens) {
    const ManyPacks& row = GetParam();
    const testkit::RowScope scope(row);
    std::vector<std::string> names;
    for (WORD language : twentyLanguages)
        names.push_back(testkit::languageName(language));
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "cannot test: the platform names two of the twenty languages alike";
    Installation installation;
    installation.key();
    std::vector<std::string> packBytes;
    for (WORD language : twentyLanguages) {
        packBytes.push_back(packOfLanguage(language));
        ASSERT_FALSE(packBytes.back().empty())
            << "cannot test: the German pack has no 0407 translation";
    }
    // L0000, L0001, ...: the catalogue's order is the extensions'.
    std::vector<std::string> extensions;
    for (int i = 0; i < row.packs; ++i) {
        char extension[8];
        std::snprintf(extension, sizeof extension, "L%04d", i);
        extensions.push_back(extension);
        installation.file("X." + extensions.back(), packBytes[static_cast<size_t>(i) % 20]);
    }
    for (int at : row.storedAt) {
        SCOPED_TRACE("stored: " + extensions[static_cast<size_t>(at)] + ", " +
                     names[static_cast<size_t>(at) % 20]);
        installation.stored(extensions[static_cast<size_t>(at)]);
        const RunResult result =
            testkit::run(installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                             const DialogView view = testkit::readDialog(dialog);
                             ASSERT_GE(view.selected, 0) << "nothing selected";
                             EXPECT_EQ(view.entries[static_cast<size_t>(view.selected)],
                                       names[static_cast<size_t>(at) % 20])
                                 << "not the stored language";
                             EXPECT_TRUE(selectionInSight(dialog));
                         }),
                         30000);
        EXPECT_EQ(result.windows.size(), 1u);
        EXPECT_EQ(result.exitCode, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(StoredChoice, DialogSelectionInSight, ::testing::ValuesIn(manyPacks),
                         testkit::NameRows());

// The hook DLL beside the test (init_dialog_hook.cpp), installed for every
// thread while the object lives.
class InitDialogHook {
  public:
    InitDialogHook() {
        module_ = LoadLibraryA((testkit::testExeFolder() + "init_dialog_hook.dll").c_str());
        const auto proc = module_ != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                                   GetProcAddress(module_, "initDialogHook")))
                                             : nullptr;
        if (proc != nullptr)
            hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, proc, module_, 0);
    }
    ~InitDialogHook() {
        if (hook_ != nullptr)
            UnhookWindowsHookEx(hook_);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    InitDialogHook(const InitDialogHook&) = delete;
    InitDialogHook& operator=(const InitDialogHook&) = delete;
    bool ok() const { return hook_ != nullptr; }
    // 1: WM_INITDIALOG gave FALSE, 2: non-zero, 0: not seen.
    static INT_PTR resultOf(HWND dialog) {
        return reinterpret_cast<INT_PTR>(GetPropW(dialog, L"testkit.initDialogResult"));
    }
    // 1: the probe DLL was not found by name, 2: it was loaded, 0: not tried.
    static INT_PTR probeOf(HWND dialog) {
        return reinterpret_cast<INT_PTR>(GetPropW(dialog, L"testkit.probeLoaded"));
    }

  private:
    HMODULE module_ = nullptr;
    HHOOK hook_ = nullptr;
};

// Alone on the screen (Shared…), so that the dialog can become the active
// window (with others beside it, it may open inactive, with no focus at all)
// and the hook reaches no other test's windows.  The system restores the
// focus to the first tab stop on activation whatever WM_INITDIALOG gave, so
// the result itself is read too: non-zero asks for the focus on OK.
TEST(SharedScreen, FocusOnOkWhenTheDialogOpens) {
    ThreePacks three;
    const InitDialogHook hook;
    ASSERT_TRUE(hook.ok()) << "cannot install the hook of init_dialog_hook.dll";
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_EQ(InitDialogHook::resultOf(dialog), 2)
                             << "WM_INITDIALOG did not give TRUE (1: it gave FALSE; 0: not seen)";
                         EXPECT_EQ(testkit::readDialog(dialog).focusId, contract::okButtonId)
                             << "the focus is not on OK";
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_TRUE(testkit::storedExactly(three.key, three.extensionAt(0)));
}

// The program keeps its own folder out of the DLL search once it runs, so
// that no DLL laid beside it is loaded by name (a system DLL's helper, say).
// The hook loads a DLL by name from inside the program: one in the
// program's folder must not be found.
TEST(SharedScreen, ProgramFolderIsNotSearchedForDlls) {
    ThreePacks three;
    // Any DLL serves as the probe: a pack fixture is one, with no code.
    ASSERT_TRUE(testkit::copyFile(testkit::fixturePath("de"),
                                  three.installation.path("lng_search_probe.dll")));
    const InitDialogHook hook;
    ASSERT_TRUE(hook.ok()) << "cannot install the hook of init_dialog_hook.dll";
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_EQ(InitDialogHook::probeOf(dialog), 1)
                             << "a DLL in the program's folder was loaded by name (2), or the "
                                "hook did not run (0)";
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
}

TEST(Dialog, OkWithNoEntrySelectedStoresNothing) {
    ThreePacks three;
    three.installation.stored("FRA");
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         testkit::selectEntry(dialog, -1);
                         EXPECT_EQ(testkit::readDialog(dialog).selected, -1);
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(three.key, "FRA"));
}

// What a user may try instead of OK; none of it closes the dialog or stores.
struct Attempt {
    testkit::RowName name;
    std::function<bool(HWND dialog)> make; // false when it could not be made
};

// Esc pressed in the list, which has the focus once the user picked a name.
bool pressEscape(HWND dialog) {
    return PostMessageW(GetDlgItem(dialog, contract::listBoxId), WM_KEYDOWN, VK_ESCAPE, 0) != FALSE;
}

bool sendToDialog(HWND dialog, UINT message, WPARAM wParam) {
    return testkit::sendAndWait(dialog, message, wParam, 0);
}

const Attempt attempts[] = {
    {"idcancel", [](HWND dialog) { return sendToDialog(dialog, WM_COMMAND, IDCANCEL); }},
    {"wm_close", [](HWND dialog) { return sendToDialog(dialog, WM_CLOSE, 0); }},
    {"sc_close", [](HWND dialog) { return sendToDialog(dialog, WM_SYSCOMMAND, SC_CLOSE); }},
    {"escape_key", pressEscape},
    {"double_click_entry", [](HWND dialog) { return testkit::doubleClickEntry(dialog, 2); }},
};

class DialogStaysOpen : public ::testing::TestWithParam<Attempt> {};

TEST_P(DialogStaysOpen, AfterAttempt) {
    const testkit::RowScope scope(GetParam());
    ThreePacks three;
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_TRUE(GetParam().make(dialog)) << "the attempt could not be made";
                         // Whatever the attempt posted in turn is handled before this returns.
                         EXPECT_TRUE(testkit::drainDialogQueue(dialog, 1)) << "the dialog went";
                         EXPECT_TRUE(testkit::isShown(dialog)) << "the dialog closed";
                         EXPECT_TRUE(testkit::nothingStored(three.key)) << "stored without OK";
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(three.key, three.extensionAt(1)));
}

INSTANTIATE_TEST_SUITE_P(Attempt, DialogStaysOpen, ::testing::ValuesIn(attempts),
                         testkit::NameRows());

// The dialog's store failing: OK under a fault that makes it fail brings up
// the code 6 box over the dialog, which stays open and usable.  Then the
// user takes one way out: OK again once the fault is lifted stores the pick;
// Esc or the close box, which did nothing before the failure, end the run
// with -1 and the stored choice as it was.  Every fault meets every way out.
enum class Fault {
    HoldGuideOpen,     // the guide file held open, shared with nobody
    RemoveGuide,       // the guide file gone
    KeyQueryOnly,      // the per-user settings key lets everyone only query values
    VendorKeyVolatile, // HKCU\SOFTWARE\KAVLO volatile: no settings key can be made
};
struct StoreFault {
    testkit::RowName name;
    Fault fault;
    const char* tail; // the command line after the program's name
};

// The guide file is read before the dialog opens: its faults come once it is up.
const StoreFault guideFaults[] = {
    {"guide_held_open", Fault::HoldGuideOpen, ""},
    {"guide_removed", Fault::RemoveGuide, ""},
};
// Faults of the settings keys, in place for the whole run (Shared...).
const StoreFault keyFaults[] = {
    {"key_query_only", Fault::KeyQueryOnly, ""},
    // The automatic store fails first, and the dialog opens.
    {"vendor_key_volatile_res_deu", Fault::VendorKeyVolatile, " /res:deu"},
};

enum class Way { OkOnceLifted, EscapeKey, CloseBox };
struct WayOut {
    testkit::RowName name;
    Way way;
};
const WayOut waysOut[] = {
    {"ok_once_lifted", Way::OkOnceLifted},
    {"escape_key", Way::EscapeKey},
    {"close_box", Way::CloseBox},
};

bool leave(HWND dialog, Way way) {
    // The close box as the caption's click posts it.
    return way == Way::EscapeKey ? pressEscape(dialog)
                                 : PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
}

struct FailedStore {
    testkit::RowName name;
    StoreFault fault;
    WayOut way;
};

std::vector<FailedStore> crossed(const std::vector<StoreFault>& faults) {
    std::vector<FailedStore> rows;
    for (const StoreFault& fault : faults) {
        for (const WayOut& way : waysOut)
            rows.push_back({fault.name + "_" + way.name, fault, way});
    }
    return rows;
}

// Everyone may only query values.
const char queryOnly[] = "D:P(A;;0x1;;;WD)";

// The fault of a row: put in place, and lifted.
class FaultInPlace {
  public:
    FaultInPlace(Fault fault, const Installation& installation)
        : fault_(fault), guide_(installation.guidePath()), content_(installation.readGuide()) {}
    // Before the run: the settings keys' faults.
    void beforeRun() {
        if (fault_ == Fault::KeyQueryOnly) {
            rights_ = std::make_unique<testkit::KeyRights>(queryOnly);
            EXPECT_EQ(rights_->problem(), "");
        } else if (fault_ == Fault::VendorKeyVolatile) {
            volatileKey_ = std::make_unique<testkit::VolatileVendorKey>();
            EXPECT_TRUE(volatileKey_->ok()) << "cannot make the vendor key volatile";
        }
    }
    // Once the dialog is up: the guide file's.
    void onDialog() {
        if (fault_ == Fault::HoldGuideOpen) {
            held_.reset(CreateFileA(guide_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            EXPECT_TRUE(held_.valid()) << "cannot hold the guide file";
        } else if (fault_ == Fault::RemoveGuide) {
            EXPECT_TRUE(DeleteFileA(guide_.c_str())) << "cannot remove the guide file";
            removed_ = true;
        }
    }
    void lift() {
        held_.reset();
        if (removed_) {
            EXPECT_TRUE(testkit::writeFile(guide_, content_));
        }
        removed_ = false;
        rights_.reset();
        volatileKey_.reset();
    }

  private:
    const Fault fault_;
    const std::string guide_;
    const std::string content_;
    LngFile held_;
    bool removed_ = false;
    std::unique_ptr<testkit::KeyRights> rights_;
    std::unique_ptr<testkit::VolatileVendorKey> volatileKey_;
};

// DEU is stored before the run; CSY is picked for the OK that fails.
void checkFailedStore(const FailedStore& row) {
    const testkit::RowScope scope(row);
    ThreePacks three;
    three.installation.stored("DEU");
    const int pick = three.indexOf("CSY");
    const Way way = row.way.way;
    FaultInPlace fault(row.fault.fault, three.installation);
    fault.beforeRun();
    int boxes = 0;
    const RunResult result = testkit::run(
        three.installation, std::string("\"{exe}\"") + row.fault.tail,
        testkit::failedStoreFromDialog(
            contract::writeExtensionFailed, three.installation.program(), &boxes,
            [&](HWND dialog) {
                fault.onDialog();
                if (way != Way::OkOnceLifted) {
                    // Before a store has failed there is no way out but OK.
                    EXPECT_TRUE(leave(dialog, way)) << "the way out could not be taken";
                    EXPECT_TRUE(testkit::drainDialogQueue(dialog, pick)) << "the dialog went";
                    EXPECT_TRUE(testkit::isShown(dialog)) << "left before any store had failed";
                }
                testkit::selectEntry(dialog, pick);
                return testkit::pressButton(dialog, contract::okButtonId);
            },
            [&](HWND dialog) {
                // Under the volatile vendor key no stored value can be read.
                if (row.fault.fault != Fault::VendorKeyVolatile) {
                    EXPECT_TRUE(testkit::storedExactly(three.key, "DEU"))
                        << "stored by the OK that failed";
                }
                if (way != Way::OkOnceLifted)
                    return leave(dialog, way);
                fault.lift();
                return testkit::pressButton(dialog, contract::okButtonId);
            }),
        10000);
    fault.lift();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(result.exited) << "the dialog could not be left";
    if (way == Way::OkOnceLifted) {
        EXPECT_EQ(result.exitCode, contract::exitSuccess);
        EXPECT_TRUE(testkit::storedExactly(three.key, "CSY"));
    } else {
        EXPECT_EQ(result.exitCode, contract::exitFailure);
        EXPECT_TRUE(testkit::storedExactly(three.key, "DEU")) << "the stored choice changed";
    }
}

class DialogFailedStore : public ::testing::TestWithParam<FailedStore> {};

TEST_P(DialogFailedStore, ShowsBoxKeepsDialog) {
    checkFailedStore(GetParam());
}

INSTANTIATE_TEST_SUITE_P(FaultWayOut, DialogFailedStore,
                         ::testing::ValuesIn(crossed({std::begin(guideFaults),
                                                      std::end(guideFaults)})),
                         testkit::NameRows());

class SharedDialogFailedStore : public ::testing::TestWithParam<FailedStore> {};

TEST_P(SharedDialogFailedStore, ShowsBoxKeepsDialog) {
    checkFailedStore(GetParam());
}

INSTANTIATE_TEST_SUITE_P(FaultWayOut, SharedDialogFailedStore,
                         ::testing::ValuesIn(crossed({std::begin(keyFaults), std::end(keyFaults)})),
                         testkit::NameRows());

// The caption is the machine-wide value "QueltoTitle", cut to 255 characters.
struct TitleCase {
    testkit::RowName name;
    bool present;
    std::string bytes; // the value's bytes, exactly
    std::string caption;
};

const TitleCase titles[] = {
    {"title_text", true, std::string("Choose a language", 18), "Choose a language"},
    {"title_missing", false, "", ""},
    {"title_empty", true, std::string(1, '\0'), ""},
    {"title_bytes_300_cut", true, std::string(299, 't') + '\0', std::string(255, 't')},
    {"title_bytes_256_with_nul", true, std::string(255, 'u') + '\0', std::string(255, 'u')},
    {"title_no_nul", true, "Title", "Title"},
};

class SharedCaption : public ::testing::TestWithParam<TitleCase> {};

TEST_P(SharedCaption, FromQueltoTitle) {
    const TitleCase& row = GetParam();
    const testkit::RowScope scope(row);
    testkit::MachineValue value(contract::titleValue);
    if (row.present)
        ASSERT_EQ(value.setRaw(REG_SZ, row.bytes), ERROR_SUCCESS) << "cannot set QueltoTitle";
    else
        value.remove();
    Installation installation;
    installation.key();
    installation.files("X.DEU=de");
    const RunResult result =
        testkit::run(installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         EXPECT_EQ(testkit::readDialog(dialog).caption, row.caption);
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(QueltoTitle, SharedCaption, ::testing::ValuesIn(titles),
                         testkit::NameRows());

} // namespace

// The selection dialog of langselect.exe, driven from outside: its list, the
// preselected entry, OK, what does not close it, a store that fails, its
// focus and its caption.  Suites named Shared… change the machine-wide
// values or need the screen to themselves, and CTest runs them alone.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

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

bool sendToDialog(HWND dialog, UINT message, WPARAM wParam) {
    return testkit::sendAndWait(dialog, message, wParam, 0);
}

const Attempt attempts[] = {
    {"idcancel", [](HWND dialog) { return sendToDialog(dialog, WM_COMMAND, IDCANCEL); }},
    {"wm_close", [](HWND dialog) { return sendToDialog(dialog, WM_CLOSE, 0); }},
    {"sc_close", [](HWND dialog) { return sendToDialog(dialog, WM_SYSCOMMAND, SC_CLOSE); }},
    {"escape_key",
     [](HWND dialog) {
         return PostMessageW(GetDlgItem(dialog, contract::listBoxId), WM_KEYDOWN, VK_ESCAPE, 0) !=
                FALSE;
     }},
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

// Runs to the dialog and presses OK under a fault that makes the store fail:
// the code 6 box must come up while the dialog stays open; once the box is
// answered and the fault lifted, OK again stores entry 0's pack.
enum class Fault { HoldGuideOpen, RemoveGuide };
struct StoreFault {
    testkit::RowName name;
    Fault fault;
};

const StoreFault storeFaults[] = {
    {"guide_held_open", Fault::HoldGuideOpen},
    {"guide_removed", Fault::RemoveGuide},
};

class DialogFailedStore : public ::testing::TestWithParam<StoreFault> {};

TEST_P(DialogFailedStore, ShowsBoxKeepsDialogAndRetries) {
    const testkit::RowScope scope(GetParam());
    const Fault fault = GetParam().fault;
    ThreePacks three;
    const std::string guide = three.installation.guidePath();
    const std::string content = three.installation.readGuide();
    LngFile held;
    const auto apply = [&] {
        if (fault == Fault::HoldGuideOpen) {
            held.reset(CreateFileA(guide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            EXPECT_TRUE(held.valid()) << "cannot hold the guide file";
        } else {
            EXPECT_TRUE(DeleteFileA(guide.c_str())) << "cannot remove the guide file";
        }
    };
    const auto lift = [&] {
        held.reset();
        if (fault == Fault::RemoveGuide) {
            EXPECT_TRUE(testkit::writeFile(guide, content));
        }
    };
    HWND dialog = nullptr;
    int boxes = 0;
    const RunResult result =
        testkit::run(three.installation, "\"{exe}\"", [&](const testkit::SeenWindow& seen) {
            if (seen.kind == testkit::WindowKind::Dialog && dialog == nullptr) {
                dialog = seen.window;
                apply();
                return testkit::pressButton(dialog, contract::okButtonId);
            }
            if (seen.kind != testkit::WindowKind::ErrorBox || dialog == nullptr || boxes++ > 0)
                return false;
            testkit::expectErrorBox(testkit::readErrorBox(seen.window),
                                    contract::writeExtensionFailed, three.installation.program());
            EXPECT_TRUE(testkit::isShown(dialog)) << "the dialog closed with the box";
            // A box with no owner that is not task-modal leaves the dialog enabled.
            EXPECT_TRUE(IsWindowEnabled(dialog)) << "the box disabled the dialog: task-modal";
            testkit::pressButton(seen.window, contract::okButtonId);
            EXPECT_TRUE(testkit::waitFor([&] { return !testkit::isShown(seen.window); }));
            EXPECT_TRUE(testkit::isShown(dialog)) << "the dialog closed with the box";
            EXPECT_TRUE(testkit::nothingStored(three.key));
            lift();
            return testkit::pressButton(dialog, contract::okButtonId);
        });
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(three.key, three.extensionAt(0)));
}

INSTANTIATE_TEST_SUITE_P(StoreFault, DialogFailedStore, ::testing::ValuesIn(storeFaults),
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

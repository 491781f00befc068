// What is stored and how it is read: odd per-user values (too long, without
// their NUL, of another type) read as the choice, the same values as the
// machine-wide default language, and the settings keys with tight rights
// (Wine honours registry ACLs): a per-user key that allows only reading and
// setting values still stores and preselects; one that allows only reading
// makes every store fail, and the dialog then lets the user leave (Esc, the
// close box) with -1 and nothing stored, where before the failure Esc does
// nothing.  A machine key that allows only reading still gives the caption
// and the default language.  Every odd value's row also checks that another
// installation's key and choice stay as they were.  Suites named Shared...
// change a settings key as a whole or the machine-wide values and run alone.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_started.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <memory>

namespace {

using testkit::operator<<;

using testkit::Case;
using testkit::dialogSelecting;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
using testkit::stores;

// Odd registry values, each read as the per-user choice and as the
// machine-wide default.  `givesDeu`: they are read as DEU; else as nothing
// that names a pack.
struct OddValue {
    testkit::RowName name;
    DWORD type;
    std::string bytes;
    bool givesDeu;
};

std::string dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

const OddValue oddValues[] = {
    {"bytes_300_deu_nul_more", REG_SZ, std::string("DEU", 4) + std::string(296, 'x'), false},
    {"bytes_256_no_nul", REG_SZ, std::string(256, 'D'), false},
    {"bytes_256_deu_nul_last_not_nul", REG_SZ, std::string("DEU", 4) + std::string(252, 'x'),
     false},
    // 255 characters and their NUL fit the 256-byte buffer: read, and used.
    {"chars_255_and_nul", REG_SZ, std::string(255, 'd') + '\0', false},
    {"bytes_256_deu_nul_last_nul", REG_SZ, std::string("DEU", 4) + std::string(251, 'x') + '\0',
     true},
    {"deu_no_nul", REG_SZ, "DEU", true},
    {"dword_deu", REG_DWORD, dword(0x00554544), true}, // the bytes "DEU" and a NUL
};

// The per-user value: what it gives shows as the dialog's preselected entry
// (else entry 0), and OK stores that entry's pack.
class UserValueFaults : public ::testing::TestWithParam<OddValue> {
  protected:
    testkit::OtherInstallation other_;
};

TEST_P(UserValueFaults, ReadAsChoice) {
    const OddValue& value = GetParam();
    const testkit::RowScope scope("as_choice_" + value.name, value.name.place);
    const Case row = {value.name,
                      [&value](Installation& i) {
                          i.key();
                          i.files("X.DEU=de X.CSY=cs X.FRA=fr").storedRaw(value.type, value.bytes);
                      },
                      "", value.givesDeu ? dialogSelecting("DEU") : dialogSelectingFirst()};
    Installation installation;
    testkit::checkCase(row, installation);
    other_.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(OddValues, UserValueFaults, ::testing::ValuesIn(oddValues),
                         testkit::NameRows("as_choice"));

// The machine-wide default language: what it gives is what /silent stores;
// else the dialog comes up and OK stores its entry 0.
class SharedDefaultLanguageFaults : public ::testing::TestWithParam<OddValue> {
  protected:
    testkit::OtherInstallation other_;
};

TEST_P(SharedDefaultLanguageFaults, ReadAsDefault) {
    const OddValue& value = GetParam();
    const testkit::RowScope scope("as_default_" + value.name, value.name.place);
    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    ASSERT_EQ(deflanguage.setRaw(value.type, value.bytes), ERROR_SUCCESS)
        << "cannot set deflanguage";
    const Case row = {value.name, keyed("X.DEU=de X.CSY=cs"), " /silent",
                      value.givesDeu ? stores("DEU") : dialogSelectingFirst()};
    Installation installation;
    testkit::checkCase(row, installation);
    other_.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(OddValues, SharedDefaultLanguageFaults, ::testing::ValuesIn(oddValues),
                         testkit::NameRows("as_default"));

// Gives the settings key under `root` (the per-user one unless told) a DACL
// of its own (in SDDL) and puts the old one back when it goes, through a
// handle opened before the change.
class KeyRights {
  public:
    explicit KeyRights(const char* sddl, HKEY root = HKEY_CURRENT_USER) {
        if (RegOpenKeyExA(root, contract::settingsKey, 0, READ_CONTROL | WRITE_DAC, key_.put()) !=
            ERROR_SUCCESS) {
            problem_ = "cannot open the settings key for its rights";
            return;
        }
        DWORD size = 0;
        RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
        saved_.resize(size);
        if (size == 0 || RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data(),
                                           &size) != ERROR_SUCCESS) {
            problem_ = "cannot read the settings key's rights";
            return;
        }
        PSECURITY_DESCRIPTOR tight = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &tight,
                                                                  nullptr)) {
            problem_ = std::string("bad descriptor ") + sddl;
            return;
        }
        const LONG set = RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, tight);
        LocalFree(tight);
        if (set != ERROR_SUCCESS)
            problem_ = "cannot set the settings key's rights (error " + std::to_string(set) + ")";
        else
            changed_ = true;
    }
    ~KeyRights() { restore(); }
    void restore() {
        if (changed_)
            RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data());
        changed_ = false;
    }
    KeyRights(const KeyRights&) = delete;
    KeyRights& operator=(const KeyRights&) = delete;

    const std::string& problem() const { return problem_; }

  private:
    LngKey key_;
    std::vector<BYTE> saved_;
    bool changed_ = false;
    std::string problem_;
};

// Everyone may query and set values (KEY_QUERY_VALUE | KEY_SET_VALUE), nothing more.
const char queryAndSet[] = "D:P(A;;0x3;;;WD)";
// Everyone may only query values.
const char queryOnly[] = "D:P(A;;0x1;;;WD)";
// Everyone may read (KEY_READ), as a machine key allows a plain user.
const char readOnly[] = "D:P(A;;KR;;;WD)";

const testkit::TailRow rightsRows[] = {
    {"query_and_set_res_fra", " /res:fra", testkit::stores("FRA")},
    {"query_and_set_silent_res_csy", " /silent /res:csy", testkit::stores("CSY")},
    {"query_and_set_dialog", "", testkit::dialogSelecting("DEU")},
};

class SharedQueryAndSetKey : public ::testing::TestWithParam<testkit::TailRow> {};

TEST_P(SharedQueryAndSetKey, Stores) {
    const testkit::TailRow& row = GetParam();
    const testkit::RowScope scope(row);
    Installation installation;
    installation.key();
    installation.files("X.DEU=de X.FRA=fr X.CSY=cs").stored("DEU");
    std::unique_ptr<KeyRights> rights;
    testkit::checkStarted(
        row.outcome, installation, row.tail,
        [&](const std::string& line) {
            EXPECT_EQ(rights->problem(), "");
            return testkit::start(installation.program(), line);
        },
        [&] { rights.reset(new KeyRights(queryAndSet)); }, [&] { rights.reset(); });
}

INSTANTIATE_TEST_SUITE_P(CommandTails, SharedQueryAndSetKey, ::testing::ValuesIn(rightsRows),
                         testkit::NameRows());

// How the user leaves the dialog.
struct WayOut {
    testkit::RowName name;
    bool (*make)(HWND dialog);
};

const WayOut waysOut[] = {
    {"escape_key_after_failed_store",
     [](HWND dialog) {
         return PostMessageW(GetDlgItem(dialog, contract::listBoxId), WM_KEYDOWN, VK_ESCAPE, 0) !=
                FALSE;
     }},
    {"close_box_after_failed_store",
     [](HWND dialog) { return PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE; }},
};

class SharedReadOnlyKey : public ::testing::TestWithParam<WayOut> {};

TEST_P(SharedReadOnlyKey, DialogCanBeLeftAfterFailedStore) {
    const WayOut& way = GetParam();
    const testkit::RowScope scope(way);
    Installation installation;
    installation.key();
    installation.files("X.DEU=de X.FRA=fr X.CSY=cs").stored("DEU");
    const std::string key = installation.currentKey();
    KeyRights rights(queryOnly);
    ASSERT_EQ(rights.problem(), "");

    int boxes = 0;
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\"",
                     testkit::failedStoreFromDialog(
                         contract::writeExtensionFailed, installation.program(), &boxes,
                         [&](HWND dialog) {
                             // Before a store has failed there is no way out but OK.
                             EXPECT_TRUE(way.make(dialog));
                             EXPECT_TRUE(testkit::drainDialogQueue(dialog, 1)) << "the dialog went";
                             EXPECT_TRUE(testkit::isShown(dialog))
                                 << "left before any store had failed";
                             return testkit::pressButton(dialog, contract::okButtonId);
                         },
                         way.make),
                     10000);
    rights.restore();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(result.exited) << "the dialog could not be left";
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_TRUE(testkit::storedExactly(key, "DEU")) << "the stored choice changed";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, SharedReadOnlyKey, ::testing::ValuesIn(waysOut),
                         testkit::NameRows());

// The machine key as a plain user meets it, readable only: the caption and
// the default language are read all the same.
TEST(SharedReadOnlyMachineKey, CaptionAndDefaultLanguageAreRead) {
    const std::string caption = "Caption under a key that allows only reading";
    testkit::MachineValue title(contract::titleValue);
    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    ASSERT_EQ(title.set(caption), ERROR_SUCCESS);
    ASSERT_EQ(deflanguage.set("fra"), ERROR_SUCCESS);
    Installation installation;
    installation.key();
    installation.files("X.DEU=de X.FRA=fr X.CSY=cs").stored("DEU");
    const std::string key = installation.currentKey();
    KeyRights rights(readOnly, HKEY_LOCAL_MACHINE);
    ASSERT_EQ(rights.problem(), "");

    std::string shown;
    const testkit::RunResult dialog =
        testkit::run(installation, "\"{exe}\"", [&](const testkit::SeenWindow& seen) {
            if (seen.kind != testkit::WindowKind::Dialog)
                return false;
            shown = testkit::readDialog(seen.window).caption;
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    const testkit::RunResult silent = testkit::run(installation, "\"{exe}\" /silent", nullptr);
    rights.restore();
    EXPECT_EQ(dialog.problem, "");
    EXPECT_EQ(shown, caption);
    EXPECT_EQ(silent.problem, "");
    EXPECT_EQ(silent.exitCode, contract::exitSuccess);
    EXPECT_TRUE(testkit::storedExactly(key, "FRA"));
}

} // namespace

// What is stored and how it is read: odd per-user values (too long, without
// their NUL, of another type) read as the choice, the same values as the
// machine-wide default language, and the settings keys with tight rights
// (Wine honours registry ACLs): a per-user key that allows only reading and
// setting values still stores and preselects (one that allows only reading
// makes the dialog's store fail: the dialog's tests).  A machine key that
// allows only reading still gives the caption and the default language.
// Group Policy's values (under the policy key) win over the machine's own,
// and where a policy is not configured (its value removed) the machine's own
// hold again.  Every odd value's row also checks that another installation's
// key and choice stay as they were.  Suites named Shared...
// change a settings key as a whole or the machine-wide values and run alone.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_started.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testkit::operator<<;

using testkit::Case;
using testkit::dialogSelecting;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
using testkit::KeyRights;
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

// Everyone may query and set values (KEY_QUERY_VALUE | KEY_SET_VALUE), nothing more.
const char queryAndSet[] = "D:P(A;;0x3;;;WD)";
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

// What the machine-wide values give an installation: the caption of the
// dialog of a run without options (left with OK), then a /silent run.
struct CaptionAndSilent {
    testkit::RunResult dialog;
    std::string shown;
    testkit::RunResult silent;
};

CaptionAndSilent captionThenSilent(const Installation& installation) {
    CaptionAndSilent runs;
    runs.dialog = testkit::run(installation, "\"{exe}\"", [&](const testkit::SeenWindow& seen) {
        if (seen.kind != testkit::WindowKind::Dialog)
            return false;
        runs.shown = testkit::readDialog(seen.window).caption;
        return testkit::pressButton(seen.window, contract::okButtonId);
    });
    runs.silent = testkit::run(installation, "\"{exe}\" /silent", nullptr);
    return runs;
}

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

    const CaptionAndSilent runs = captionThenSilent(installation);
    rights.restore();
    EXPECT_EQ(runs.dialog.problem, "");
    EXPECT_EQ(runs.shown, caption);
    EXPECT_EQ(runs.silent.problem, "");
    EXPECT_EQ(runs.silent.exitCode, contract::exitSuccess);
    EXPECT_TRUE(testkit::storedExactly(key, "FRA"));
}

// The machine-wide values as Group Policy sets them, under
// SOFTWARE\Policies\KAVLO\Language: where the policy holds a value it is
// the one read, whatever the machine's own value under the settings key
// says, by the same rules (a caption too long for the buffer is cut); where
// the policy does not hold it (Not Configured removes it) the machine's own
// is read as before.  The caption is the dialog's; the default language is
// what /silent stores.
TEST(SharedPolicyValues, PolicyWinsNotConfiguredFallsBack) {
    struct Row {
        testkit::RowName name;
        const char* policyDefault; // null: not configured
        const char* policyCaption;
        const char* ownDefault; // under the settings key; null: none
        const char* ownCaption;
        const char* stored; // what /silent stores
        std::string shown;  // the dialog's caption
    };
    const std::string longCaption(300, 'P');
    const Row rows[] = {
        {"policy_over_own", "fra", "Policy caption", "CSY", "Own caption", "FRA", "Policy caption"},
        {"not_configured_own_holds", nullptr, nullptr, "CSY", "Own caption", "CSY", "Own caption"},
        {"policy_alone", "csy", "Policy caption", nullptr, nullptr, "CSY", "Policy caption"},
        {"one_policy_of_two", "fra", nullptr, "CSY", "Own caption", "FRA", "Own caption"},
        {"long_policy_caption_cut", nullptr, longCaption.c_str(), "FRA", "Own caption", "FRA",
         std::string(255, 'P')},
    };
    for (const Row& row : rows) {
        const testkit::RowScope scope(row.name.text, row.name.place);
        testkit::MachineValue policyDefault(contract::defaultLanguageValue, contract::policyKey);
        testkit::MachineValue policyCaption(contract::titleValue, contract::policyKey);
        testkit::MachineValue ownDefault(contract::defaultLanguageValue);
        testkit::MachineValue ownCaption(contract::titleValue);
        const std::pair<testkit::MachineValue*, const char*> values[] = {
            {&policyDefault, row.policyDefault},
            {&policyCaption, row.policyCaption},
            {&ownDefault, row.ownDefault},
            {&ownCaption, row.ownCaption}};
        for (const auto& value : values) {
            if (value.second != nullptr) {
                ASSERT_EQ(value.first->set(value.second), ERROR_SUCCESS);
            } else
                value.first->remove();
        }
        Installation installation;
        installation.key();
        installation.files("X.DEU=de X.FRA=fr X.CSY=cs").stored("DEU");
        const std::string key = installation.currentKey();

        const CaptionAndSilent runs = captionThenSilent(installation);
        EXPECT_EQ(runs.dialog.problem, "");
        EXPECT_EQ(runs.shown, row.shown);
        EXPECT_EQ(runs.silent.problem, "");
        EXPECT_EQ(runs.silent.exitCode, contract::exitSuccess);
        EXPECT_TRUE(testkit::storedExactly(key, row.stored)) << "not " << row.stored;
    }
}

} // namespace

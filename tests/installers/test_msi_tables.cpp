// What Wine's msiexec cannot show is read from the built packages' tables:
// whether the custom action has the installer's rights under UAC (Wine has
// no UAC), the upgrade rows, and the file versions and component rules
// Windows Installer decides repairs and upgrades by (Wine follows them only
// in part).  The packages are the ones the installer tests install.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include "contract.h"
#include "lang_handle.h"
#include "testkit_drive.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testkit::operator<<;

struct LngMsiTraits {
    using Type = MSIHANDLE;
    static Type empty() noexcept { return 0; }
    static void close(Type value) noexcept { MsiCloseHandle(value); }
};
using LngMsi = LngHandle<LngMsiTraits>;

// Custom action type bits.
constexpr int actionExeFromFile = 0x12; // an installed file, run as an exe
constexpr int actionInScript = 0x400;   // deferred
constexpr int actionNoImpersonate = 0x800;
constexpr int actionSetProperty = 51;
// Component attributes.
constexpr int componentPermanent = 0x10;
constexpr int componentTransitive = 0x40;
constexpr int componentNeverOverwrite = 0x80;
constexpr int componentRegistryKeyPath = 0x4;
constexpr int component64Bit = 0x100;
// File attributes that Windows Installer sets on the installed file.
constexpr int fileReadOnly = 0x1;
constexpr int fileHidden = 0x2;
constexpr int fileSystem = 0x4;
// Upgrade attributes.
constexpr int upgradeOnlyDetect = 0x2;
constexpr int upgradeIncludeMaximum = 0x200;

// The family's shared components: the same code in every product.
const char familyDefaultComponent[] = "{4E89A3B5-7E95-438B-B2D0-53F9C049EA22}";
const char familyTitleComponent[] = "{5D112CDD-2EB1-4BEC-B12D-B66DA0F07692}";

struct PackageCase {
    testkit::RowName name;
    const char* package;
    const char* payload; // the folder of the files it was built from
    const char* productVersion;
    const char* programVersion; // langselect.exe's, when the payload's is stamped
    const char* defaultLanguage;
};

const PackageCase packageCases[] = {
    {"first", "lstest.msi", "payload", "1.0.0", nullptr, "DEU"},
    {"next", "lstest-next.msi", "payload-next", "1.0.1", "1.0.1.0", "DEU"},
    {"second", "lssecond.msi", "payload", "1.0.0", nullptr, "FRA"},
};

using Row = std::map<std::string, std::string>;

// Every row of `table`, each column's text by name (integers as decimal
// text; an empty cell as "").
std::vector<Row> tableRows(MSIHANDLE database, const std::string& table) {
    std::vector<Row> rows;
    LngMsi view;
    if (MsiDatabaseOpenViewA(database, ("SELECT * FROM `" + table + "`").c_str(), view.put()) !=
            ERROR_SUCCESS ||
        MsiViewExecute(view.get(), 0) != ERROR_SUCCESS)
        return rows;
    LngMsi names;
    if (MsiViewGetColumnInfo(view.get(), MSICOLINFO_NAMES, names.put()) != ERROR_SUCCESS)
        return rows;
    const UINT columns = MsiRecordGetFieldCount(names.get());
    for (;;) {
        LngMsi record;
        if (MsiViewFetch(view.get(), record.put()) != ERROR_SUCCESS)
            break;
        Row row;
        for (UINT column = 1; column <= columns; ++column) {
            char name[128] = "";
            DWORD size = sizeof name;
            MsiRecordGetStringA(names.get(), column, name, &size);
            char value[1024] = "";
            size = sizeof value;
            MsiRecordGetStringA(record.get(), column, value, &size);
            row[name] = value;
        }
        rows.push_back(row);
    }
    return rows;
}

int number(const Row& row, const char* column) {
    const auto found = row.find(column);
    return found == row.end() || found->second.empty() ? 0 : std::stoi(found->second);
}

std::string text(const Row& row, const char* column) {
    const auto found = row.find(column);
    return found == row.end() ? std::string() : found->second;
}

const Row* findRow(const std::vector<Row>& rows, const char* column, const std::string& value) {
    for (const Row& row : rows)
        if (text(row, column) == value)
            return &row;
    return nullptr;
}

std::string property(MSIHANDLE database, const char* name) {
    const std::vector<Row> rows = tableRows(database, "Property");
    const Row* row = findRow(rows, "Property", name);
    return row != nullptr ? text(*row, "Value") : "(none)";
}

// The version of a file's version block as a.b.c.d; empty for none.
std::string fileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed)
        return std::string();
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

class MsiTables : public testing::TestWithParam<PackageCase> {
  protected:
    void SetUp() override {
        const std::string path = testkit::testExeFolder() + GetParam().package;
        ASSERT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, database_.put()),
                  static_cast<UINT>(ERROR_SUCCESS))
            << path;
    }
    MSIHANDLE database() const { return database_.get(); }

  private:
    LngMsi database_;
};

// The action that runs langselect.exe writes into Program Files: under UAC
// only a deferred action without impersonation has the rights.  On Windows it
// runs as LocalSystem in session 0, where nobody can see or answer a window
// (Wine shows neither: its run is on the test's screen), so its command line
// must be one that opens none: "/silent /res:" and a pack the package
// installs, KEYPACK.  It runs on every install, repair and upgrade (the
// program writes a key only where the guide file holds none by its rule),
// never on removal.
TEST_P(MsiTables, ProgramRunsDeferredWithoutImpersonationOnEveryInstall) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> actions = tableRows(database(), "CustomAction");
    std::vector<std::string> programActions;
    for (const Row& row : actions) {
        if (text(row, "Source") != "LangselectExe")
            continue;
        const int type = number(row, "Type");
        SCOPED_TRACE(text(row, "Action") + " type " + std::to_string(type));
        EXPECT_EQ(type & 0x3F, actionExeFromFile);
        EXPECT_NE(type & actionInScript, 0) << "not deferred";
        EXPECT_NE(type & actionNoImpersonate, 0) << "impersonated: the user's rights under UAC";
        EXPECT_EQ(text(row, "Target"),
                  std::string(contract::silentOption) + " " + contract::resOption + "[KEYPACK]");
        programActions.push_back(text(row, "Action"));
    }
    ASSERT_EQ(programActions.size(), 1u);

    const std::vector<Row> sequence = tableRows(database(), "InstallExecuteSequence");
    const Row* scheduled = findRow(sequence, "Action", programActions[0]);
    ASSERT_NE(scheduled, nullptr);
    EXPECT_EQ(text(*scheduled, "Condition"), "NOT REMOVE~=\"ALL\"");
    const Row* registry = findRow(sequence, "Action", "WriteRegistryValues");
    const Row* files = findRow(sequence, "Action", "InstallFiles");
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(files, nullptr);
    EXPECT_GT(number(*scheduled, "Sequence"), number(*registry, "Sequence"))
        << "runs before \"deflanguage\" is written";
    EXPECT_GT(number(*scheduled, "Sequence"), number(*files, "Sequence"))
        << "runs before the packs are installed";

    // KEYPACK: the package's first pack, or the default in force (DEFLANGUAGE
    // once the machine's value took its place) when that is one of its
    // packs, compared ignoring case.
    EXPECT_EQ(property(database(), "KEYPACK"), "DEU");
    const Row* chooser = nullptr;
    for (const Row& row : actions)
        if (text(row, "Source") == "KEYPACK")
            chooser = &row;
    ASSERT_NE(chooser, nullptr) << "nothing sets KEYPACK";
    EXPECT_EQ(number(*chooser, "Type"), actionSetProperty);
    EXPECT_EQ(text(*chooser, "Target"), "[DEFLANGUAGE]");
    const Row* chosen = findRow(sequence, "Action", text(*chooser, "Action"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(text(*chosen, "Condition"),
              "DEFLANGUAGE~=\"DEU\" OR DEFLANGUAGE~=\"CSY\" OR DEFLANGUAGE~=\"FRA\"");
    const Row* keepDefault = findRow(sequence, "Action", "KeepFamilyDefault");
    ASSERT_NE(keepDefault, nullptr);
    EXPECT_GT(number(*chosen, "Sequence"), number(*keepDefault, "Sequence"))
        << "chooses before the machine's default is taken";
    EXPECT_LT(number(*chosen, "Sequence"), number(*scheduled, "Sequence"));

    // The empty guide file goes only where the installed version's folder
    // holds no guide file at all: what it holds is the program's to judge.
    const std::vector<Row> components = tableRows(database(), "Component");
    const Row* guide = findRow(components, "Component", "GuideFile");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(text(*guide, "Condition"), "NOT GUIDEFILE");
    const std::vector<Row> searches = tableRows(database(), "AppSearch");
    const Row* found = findRow(searches, "Property", "GUIDEFILE");
    ASSERT_NE(found, nullptr);
    const std::vector<Row> signatures = tableRows(database(), "Signature");
    const Row* signature = findRow(signatures, "Signature", text(*found, "Signature_"));
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(text(*signature, "FileName"), "lstest.lng");
    EXPECT_EQ(text(*signature, "MinSize"), "") << "a size says nothing of a key";
    ASSERT_NE(findRow(sequence, "Action", "AppSearch"), nullptr);
}

// An upgrade or reinstall goes into the installed version's folder, also
// when INSTALLDIR names another (Wine shows the outcome; the rows show it
// holds on both sides of the install).
TEST_P(MsiTables, UpgradeKeepsTheInstalledFolder) {
    const testkit::RowScope scope(GetParam());
    for (const char* table : {"InstallExecuteSequence", "InstallUISequence"}) {
        SCOPED_TRACE(table);
        const std::vector<Row> sequence = tableRows(database(), table);
        const Row* keep = findRow(sequence, "Action", "KeepInstallFolder");
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(text(*keep, "Condition"), "PREVIOUSFOLDER");
        const Row* costFinalize = findRow(sequence, "Action", "CostFinalize");
        ASSERT_NE(costFinalize, nullptr);
        EXPECT_LT(number(*keep, "Sequence"), number(*costFinalize, "Sequence"))
            << "after the folders are resolved";
    }
    const std::vector<Row> actions = tableRows(database(), "CustomAction");
    const Row* keep = findRow(actions, "Action", "KeepInstallFolder");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(text(*keep, "Source"), "INSTALLDIR");
    EXPECT_EQ(text(*keep, "Target"), "[PREVIOUSFOLDER]");
}

// A major upgrade: an earlier version of the same upgrade code is found and
// removed once the new version is installed (so that components both share
// stay), never the same version or a later one.
TEST_P(MsiTables, MajorUpgradeRemovesOlderVersionsAfterInstalling) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> upgrades = tableRows(database(), "Upgrade");
    const std::string upgradeCode = property(database(), "UpgradeCode");
    EXPECT_EQ(property(database(), "ProductVersion"), GetParam().productVersion);
    const Row* removes = nullptr;
    for (const Row& row : upgrades)
        if ((number(row, "Attributes") & upgradeOnlyDetect) == 0)
            removes = &row;
    ASSERT_NE(removes, nullptr) << "no Upgrade row that removes anything";
    EXPECT_EQ(text(*removes, "UpgradeCode"), upgradeCode);
    EXPECT_EQ(text(*removes, "VersionMin"), "");
    EXPECT_EQ(text(*removes, "VersionMax"), GetParam().productVersion);
    EXPECT_EQ(number(*removes, "Attributes") & upgradeIncludeMaximum, 0)
        << "would remove its own version";
    const std::string found = text(*removes, "ActionProperty");
    EXPECT_NE(property(database(), "SecureCustomProperties").find(found), std::string::npos);

    // After InstallFinalize: one of the places Windows Installer allows (any
    // other place after InstallInitialize but InstallExecute fails with
    // error 2613), and the one after the new version's files are in place.
    const std::vector<Row> sequence = tableRows(database(), "InstallExecuteSequence");
    const Row* remove = findRow(sequence, "Action", "RemoveExistingProducts");
    const Row* finalize = findRow(sequence, "Action", "InstallFinalize");
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(finalize, nullptr);
    EXPECT_GT(number(*remove, "Sequence"), number(*finalize, "Sequence"));
    for (const Row& row : sequence) {
        if (number(row, "Sequence") > number(*finalize, "Sequence")) {
            EXPECT_EQ(text(row, "Action"), "RemoveExistingProducts") << "after InstallFinalize";
        }
    }
}

// One file per component; every versioned file carries its version in the
// File table (Windows Installer then replaces only older files); the guide
// file is never installed over an existing one.
TEST_P(MsiTables, FilesVersionedOnePerComponentGuideNeverOverwritten) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> files = tableRows(database(), "File");
    const std::vector<Row> components = tableRows(database(), "Component");
    const std::string payload = testkit::testExeFolder() + GetParam().payload + "\\";
    std::map<std::string, int> filesPerComponent;
    std::vector<std::string> names;
    for (const Row& row : files) {
        const std::string name = text(row, "FileName");
        SCOPED_TRACE(name);
        names.push_back(name);
        ++filesPerComponent[text(row, "Component_")];
        const std::string version = fileVersion(payload + name);
        EXPECT_EQ(text(row, "Version"), version);
        if (name == "langselect.exe") {
            EXPECT_FALSE(version.empty());
            if (GetParam().programVersion != nullptr) {
                EXPECT_EQ(version, GetParam().programVersion);
            }
        }
    }
    for (const auto& component : filesPerComponent)
        EXPECT_EQ(component.second, 1) << "component " << component.first;
    EXPECT_EQ(names.size(), 5u);
    for (const char* expected :
         {"langselect.exe", "lstest.lng", "lstest.DEU", "lstest.CSY", "lstest.FRA"})
        EXPECT_NE(findRow(files, "FileName", expected), nullptr) << expected;

    const Row* guide = findRow(files, "FileName", "lstest.lng");
    ASSERT_NE(guide, nullptr);
    const Row* guideComponent = findRow(components, "Component", text(*guide, "Component_"));
    ASSERT_NE(guideComponent, nullptr);
    EXPECT_NE(number(*guideComponent, "Attributes") & componentNeverOverwrite, 0);
}

// The rules Windows Installer keeps each installed file by, stated in full
// for every file component.  Wine's msi lets some of them go: with the guide
// file's component Transitive or without NeverOverwrite, or a pack's
// component 32-bit, every install, upgrade and removal under Wine ends as it
// should (tried); only these rows see them.  (Permanent, the program's
// 64-bit bit, which puts its registry value in the 64-bit view, and a
// read-only guide file do show under Wine.)
//   - the program and the packs: 64-bit only.  Not Permanent (they go with
//     the product), not NeverOverwrite (an upgrade replaces them);
//   - the guide file: 64-bit, NeverOverwrite and Permanent (an upgrade's
//     removal of the old version keeps the key, and so does an uninstall);
//   - none Transitive: Windows Installer would evaluate the guide file's
//     condition "NOT GUIDEFILE", false once the file is there, again on a
//     reinstall or repair, and turn its component off;
//   - every file component is kept by its own file (its key path), in the
//     64-bit Program Files: Windows' package validation (ICE80) refuses a
//     32-bit component in a 64-bit folder;
//   - no file is installed read-only, hidden or system: Windows then refuses
//     the program's write of the key into the guide file.
TEST_P(MsiTables, ComponentsKeepTheirFilesAsWindowsInstallerRules) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> components = tableRows(database(), "Component");
    const std::vector<Row> files = tableRows(database(), "File");
    const std::vector<Row> directories = tableRows(database(), "Directory");
    struct Expected {
        const char* file;
        int attributes;
    };
    const Expected expected[] = {
        {"langselect.exe", component64Bit},
        {"lstest.DEU", component64Bit},
        {"lstest.CSY", component64Bit},
        {"lstest.FRA", component64Bit},
        {"lstest.lng", component64Bit | componentNeverOverwrite | componentPermanent},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.file);
        const Row* file = findRow(files, "FileName", row.file);
        ASSERT_NE(file, nullptr);
        const Row* component = findRow(components, "Component", text(*file, "Component_"));
        ASSERT_NE(component, nullptr);
        const int attributes = number(*component, "Attributes");
        EXPECT_EQ(attributes, row.attributes)
            << "component " << text(*component, "Component") << ": 0x" << std::hex << attributes
            << ", not 0x" << row.attributes;
        EXPECT_EQ(attributes & componentTransitive, 0) << "Transitive";
        EXPECT_EQ(text(*component, "KeyPath"), text(*file, "File")) << "kept by another key path";
        const Row* folder = findRow(directories, "Directory", text(*component, "Directory_"));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(text(*folder, "Directory_Parent"), "ProgramFiles64Folder");
        EXPECT_EQ(number(*file, "Attributes") & (fileReadOnly | fileHidden | fileSystem), 0)
            << "installed read-only, hidden or system: 0x" << std::hex
            << number(*file, "Attributes");
    }
    // Every component, the family's too, is a 64-bit one.
    for (const Row& component : components) {
        EXPECT_NE(number(component, "Attributes") & component64Bit, 0)
            << "32-bit component " << text(component, "Component");
    }
    EXPECT_EQ(property(database(), "ALLUSERS"), "1") << "not a per-machine package";
}

// Component codes: a component's code names one resource at one place.  An
// upgrade keeps the earlier version's codes for the same files (its removal,
// after InstallFinalize, would otherwise take the files the upgrade just put
// down: the components differ, the paths do not); a second product, in
// another folder, has codes of its own for its files (a shared code would
// make the two one component with one key path, removed with whichever goes
// last); only the family values' components are shared.
TEST(MsiComponentCodes, KeptByTheUpgradeOwnPerProductSharedByTheFamily) {
    const std::string folder = testkit::testExeFolder();
    auto codes = [&folder](const char* package) {
        std::map<std::string, std::string> byComponent;
        LngMsi database;
        if (MsiOpenDatabaseA((folder + package).c_str(), MSIDBOPEN_READONLY, database.put()) !=
            ERROR_SUCCESS)
            return byComponent;
        for (const Row& row : tableRows(database.get(), "Component"))
            byComponent[text(row, "Component")] = text(row, "ComponentId");
        return byComponent;
    };
    const std::map<std::string, std::string> first = codes("lstest.msi");
    const std::map<std::string, std::string> next = codes("lstest-next.msi");
    const std::map<std::string, std::string> second = codes("lssecond.msi");
    ASSERT_EQ(first.size(), 7u) << "lstest.msi";
    EXPECT_EQ(next, first) << "the upgrade changed component codes";
    ASSERT_EQ(second.size(), first.size()) << "lssecond.msi";
    for (const auto& component : first) {
        SCOPED_TRACE(component.first);
        const auto other = second.find(component.first);
        ASSERT_NE(other, second.end());
        const bool family =
            component.second == familyDefaultComponent || component.second == familyTitleComponent;
        if (family) {
            EXPECT_EQ(other->second, component.second);
        } else {
            EXPECT_NE(other->second, component.second) << "shared with another product";
        }
    }
    EXPECT_EQ(first.at("FamilyDefaultLanguage"), familyDefaultComponent);
    EXPECT_EQ(first.at("FamilyTitle"), familyTitleComponent);
}

// "deflanguage" and "QueltoTitle" live in components whose codes every
// product of the family shares (Windows Installer removes them with the last
// product), written only where missing, in the 64-bit view, from the public
// properties DEFLANGUAGE and TITLE, and noted under SOFTWARE\KAVLO\Written.
// A product joins a component only where the value is missing or still holds
// what was noted; the value's name is a property that, when the machine holds
// anything else, names no value, so that the last removal leaves an
// administrator's value.  (Wine's msi follows this; the rows are what Windows
// Installer goes by.)
TEST_P(MsiTables, FamilyValuesSharedWrittenWhereMissingRemovedOnlyAsWritten) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> components = tableRows(database(), "Component");
    const std::vector<Row> registry = tableRows(database(), "Registry");
    const std::vector<Row> actions = tableRows(database(), "CustomAction");
    const std::vector<Row> sequence = tableRows(database(), "InstallExecuteSequence");
    struct Shared {
        const char* code;
        const char* value;
        const char* property;     // what is written
        const char* onMachine;    // the machine's value, found by AppSearch
        const char* noted;        // the note, found by AppSearch
        const char* nameProperty; // the value's name
    };
    for (const Shared& shared :
         {Shared{familyDefaultComponent, contract::defaultLanguageValue, "DEFLANGUAGE",
                 "FAMILYDEFLANGUAGE", "WRITTENDEFLANGUAGE", "FAMILYDEFAULTNAME"},
          Shared{familyTitleComponent, contract::titleValue, "TITLE", "FAMILYTITLE", "WRITTENTITLE",
                 "FAMILYTITLENAME"}}) {
        SCOPED_TRACE(shared.value);
        const Row* component = findRow(components, "ComponentId", shared.code);
        ASSERT_NE(component, nullptr) << "no component " << shared.code;
        const int attributes = number(*component, "Attributes");
        EXPECT_EQ(attributes, componentNeverOverwrite | componentRegistryKeyPath | component64Bit);
        EXPECT_EQ(text(*component, "Condition"), std::string("NOT ") + shared.onMachine + " OR " +
                                                     shared.onMachine + " = " + shared.noted +
                                                     " OR REMOVE~=\"ALL\"");
        const Row* keyPath = findRow(registry, "Registry", text(*component, "KeyPath"));
        ASSERT_NE(keyPath, nullptr);
        EXPECT_EQ(number(*keyPath, "Root"), 2); // HKLM
        EXPECT_EQ(text(*keyPath, "Key"), contract::settingsKey);
        EXPECT_EQ(text(*keyPath, "Name"), std::string("[") + shared.nameProperty + "]");
        EXPECT_EQ(property(database(), shared.nameProperty), shared.value);
        EXPECT_EQ(text(*keyPath, "Value"), std::string("[") + shared.property + "]");
        EXPECT_NE(property(database(), "SecureCustomProperties").find(shared.property),
                  std::string::npos);
        // The note, in the same component.
        const Row* note = nullptr;
        for (const Row& row : registry)
            if (text(row, "Key") == "SOFTWARE\\KAVLO\\Written" && text(row, "Name") == shared.value)
                note = &row;
        ASSERT_NE(note, nullptr) << "no note of what was written";
        EXPECT_EQ(text(*note, "Component_"), text(*component, "Component"));
        EXPECT_EQ(text(*note, "Value"), std::string("[") + shared.property + "]");
        for (const Row& row : registry)
            if (text(row, "Key") == contract::settingsKey &&
                (text(row, "Name") == shared.value ||
                 text(row, "Name") == std::string("[") + shared.nameProperty + "]")) {
                EXPECT_EQ(text(row, "Component_"), text(*component, "Component"))
                    << "written by another component too";
            }
        // Another name where the machine holds what the family did not note.
        const Row* rename = nullptr;
        for (const Row& row : actions)
            if (text(row, "Source") == shared.nameProperty)
                rename = &row;
        ASSERT_NE(rename, nullptr) << "nothing renames " << shared.nameProperty;
        EXPECT_EQ(number(*rename, "Type"), actionSetProperty);
        EXPECT_NE(text(*rename, "Target"), shared.value);
        EXPECT_NE(text(*rename, "Target"), "");
        const Row* renamed = findRow(sequence, "Action", text(*rename, "Action"));
        ASSERT_NE(renamed, nullptr);
        EXPECT_EQ(text(*renamed, "Condition"), std::string(shared.onMachine) + " AND " +
                                                   shared.onMachine + " <> " + shared.noted);
        const Row* costFinalize = findRow(sequence, "Action", "CostFinalize");
        ASSERT_NE(costFinalize, nullptr);
        EXPECT_LT(number(*renamed, "Sequence"), number(*costFinalize, "Sequence"));
    }
    EXPECT_EQ(property(database(), "DEFLANGUAGE"), GetParam().defaultLanguage);
}

// Windows Installer's file rules (which Wine follows only in part): with the
// old version removed after InstallFinalize, an upgrade replaces a versioned
// file only by a higher version.  Every file of the upgrade package whose
// bytes differ from the first package's has a higher version.
TEST(MsiUpgradeTables, EveryChangedFileHasAHigherVersion) {
    const std::string folder = testkit::testExeFolder();
    LngMsi first;
    LngMsi next;
    ASSERT_EQ(MsiOpenDatabaseA((folder + "lstest.msi").c_str(), MSIDBOPEN_READONLY, first.put()),
              static_cast<UINT>(ERROR_SUCCESS));
    ASSERT_EQ(
        MsiOpenDatabaseA((folder + "lstest-next.msi").c_str(), MSIDBOPEN_READONLY, next.put()),
        static_cast<UINT>(ERROR_SUCCESS));
    const std::vector<Row> before = tableRows(first.get(), "File");
    const std::vector<Row> after = tableRows(next.get(), "File");
    ASSERT_FALSE(after.empty());
    int changed = 0;
    for (const Row& row : after) {
        const std::string name = text(row, "FileName");
        SCOPED_TRACE(name);
        const Row* old = findRow(before, "FileName", name);
        ASSERT_NE(old, nullptr);
        if (testkit::readFile(folder + "payload\\" + name) ==
            testkit::readFile(folder + "payload-next\\" + name))
            continue;
        ++changed;
        const std::string version = text(row, "Version");
        ASSERT_FALSE(version.empty()) << "a changed file without a version: always replaced";
        auto parts = [](const std::string& text) {
            std::vector<int> numbers;
            size_t at = 0;
            while (at <= text.size()) {
                const size_t dot = text.find('.', at);
                numbers.push_back(std::stoi(text.substr(at, dot - at)));
                if (dot == std::string::npos)
                    break;
                at = dot + 1;
            }
            return numbers;
        };
        EXPECT_GT(parts(version), parts(text(*old, "Version")))
            << version << " is not higher than " << text(*old, "Version");
    }
    EXPECT_GT(changed, 0) << "the upgrade changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Packages, MsiTables, testing::ValuesIn(packageCases), testkit::NameRows());

} // namespace

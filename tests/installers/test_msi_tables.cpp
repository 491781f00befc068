// What Wine's msiexec cannot show is read from the built packages' tables:
// whether the custom action has the installer's rights under UAC (Wine has
// no UAC), the upgrade rows, the launch condition, the file versions and
// component rules Windows Installer decides repairs and upgrades by (Wine
// follows them only in part), and the family's values walked through every
// install, repair, update, upgrade and removal by those rules.  The packages
// are the ones the installer tests install.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include "contract.h"
#include "lang_handle.h"
#include "testkit_drive.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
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

// A condition of the Condition column or a sequence, as Windows Installer
// judges it, for the forms the packages use: NOT, AND, OR, parentheses,
// property names, "string" literals and integers, compared with =, <> and ~=
// (the last ignoring case).  A property that is not set is empty; a lone
// operand is true when it is not empty.  What it cannot read is a problem.
class ConditionReader {
  public:
    ConditionReader(const std::string& text, const std::map<std::string, std::string>& properties)
        : text_(text), properties_(properties) {}

    bool judge(std::string* problem) {
        skipSpace();
        if (at_ == text_.size())
            return true;
        const bool value = anyOf();
        skipSpace();
        if (at_ != text_.size() && problem_.empty())
            problem_ = "unread text";
        if (!problem_.empty())
            *problem = problem_ + " at " + std::to_string(at_) + " of " + text_;
        return value;
    }

  private:
    void skipSpace() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    bool word(const char* keyword) {
        skipSpace();
        const size_t length = strlen(keyword);
        if (text_.compare(at_, length, keyword) != 0 ||
            (at_ + length < text_.size() &&
             isalnum(static_cast<unsigned char>(text_[at_ + length]))))
            return false;
        at_ += length;
        return true;
    }
    bool symbol(const char* text) {
        skipSpace();
        if (text_.compare(at_, strlen(text), text) != 0)
            return false;
        at_ += strlen(text);
        return true;
    }
    bool anyOf() {
        bool value = allOf();
        while (word("OR"))
            value = allOf() || value;
        return value;
    }
    bool allOf() {
        bool value = one();
        while (word("AND"))
            value = one() && value;
        return value;
    }
    bool one() {
        if (word("NOT"))
            return !one();
        if (symbol("(")) {
            const bool value = anyOf();
            if (!symbol(")"))
                problem_ = "no )";
            return value;
        }
        const std::string left = operand();
        for (const char* comparison : {"<>", "~=", "="}) {
            if (!symbol(comparison))
                continue;
            const std::string right = operand();
            if (comparison[0] == '~')
                return lstrcmpiA(left.c_str(), right.c_str()) == 0;
            return (left == right) == (comparison[0] == '=');
        }
        return !left.empty();
    }
    std::string operand() {
        skipSpace();
        if (symbol("\"")) {
            const size_t end = text_.find('"', at_);
            if (end == std::string::npos) {
                problem_ = "an unterminated string";
                return std::string();
            }
            const std::string literal = text_.substr(at_, end - at_);
            at_ = end + 1;
            return literal;
        }
        const size_t begin = at_;
        while (at_ < text_.size() &&
               (isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        if (at_ == begin) {
            problem_ = "no operand";
            return std::string();
        }
        const std::string name = text_.substr(begin, at_ - begin);
        if (isdigit(static_cast<unsigned char>(name[0])))
            return name; // an integer: compared as its text here
        const auto found = properties_.find(name);
        return found == properties_.end() ? std::string() : found->second;
    }

    const std::string& text_;
    const std::map<std::string, std::string>& properties_;
    size_t at_ = 0;
    std::string problem_;
};

TEST(MsiConditionReader, JudgesTheFormsThePackagesUse) {
    const std::map<std::string, std::string> properties = {
        {"A", "DEU"}, {"B", "deu"}, {"C", "CSY"}, {"REMOVE", "ALL"}, {"ONE", "1"}};
    struct Case {
        testkit::RowName name;
        const char* condition;
        bool expected;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"set", "A", true},
        {"not_set", "UNSET", false},
        {"not", "NOT UNSET", true},
        {"equal", "A = C", false},
        {"unequal", "A <> C", true},
        {"unset_unequal", "UNSET <> A", true},
        {"ignoring_case", "A~=B", true},
        {"literal", "REMOVE~=\"all\"", true},
        {"integer", "ONE = 1", true},
        {"and_before_or", "UNSET AND A OR C", true},
        {"not_binds_tightest", "NOT A OR C", true},
        {"parentheses", "NOT (A OR C)", false},
    };
    for (const Case& row : cases) {
        const testkit::RowScope scope(row.name.text, row.name.place);
        std::string problem;
        EXPECT_EQ(ConditionReader(row.condition, properties).judge(&problem), row.expected);
        EXPECT_EQ(problem, "");
    }
}

// One of the family's values (deflanguage, QueltoTitle) and its note through
// a machine's life, as Windows Installer's documented rules decide from the
// package's own tables:
//   - a session's properties: the Property table, the command line's, the
//     AppSearch results (the RegLocator rows read from the machine), then
//     each property-setting action (type 51) sequenced before CostFinalize
//     whose condition holds, in sequence order;
//   - the Component table: on a product's first install the component's
//     condition decides whether the product installs it (joins its users);
//     a component without Transitive keeps that state on every repair and
//     minor update, one with Transitive is judged again there: true installs
//     it, false removes it, for all its users;
//   - installing or reinstalling a component writes its Registry rows, with
//     their names and texts formatted by the session, unless it is
//     NeverOverwrite and its key path row is on the machine (then nothing is
//     written, and the product still joins);
//   - a product's removal leaves the component to its other users; the last
//     one's removal (unless Permanent) deletes its rows by the names the
//     removing session formats;
//   - a major upgrade installs the new product, then removes the old one.
// Each step below says what the machine holds afterwards.
struct FamilyValue {
    const char* code;  // the shared component's
    const char* value; // its name under the settings key
    const char* admin; // an administrator's text
    const char* first; // what lstest.msi writes
};
const FamilyValue familyValues[] = {
    {familyDefaultComponent, contract::defaultLanguageValue, "CSY", "DEU"},
    {familyTitleComponent, contract::titleValue, "Administrator's caption", "Choose a language"},
};

const char writtenKey[] = "SOFTWARE\\KAVLO\\Written";

// What a value or its note holds after a step.
enum class Holds { Unchecked, None, Admin, First };

enum class Step { Install, Repair, MinorUpdate, Uninstall, Upgrade, AdminSets, AdminDeletes };
struct WalkStep {
    Step step;
    const char* package; // Install, Repair, Uninstall: the product's package
    Holds value = Holds::Unchecked;
    Holds note = Holds::Unchecked;
};

struct Walk {
    testkit::RowName name;
    std::vector<WalkStep> steps;
};

const char firstPackage[] = "lstest.msi";
const char nextPackage[] = "lstest-next.msi";
const char secondPackage[] = "lssecond.msi";

const Walk walks[] = {
    // Missing: the first install writes value and note; a repair writes
    // nothing; the last removal takes both.
    {"written_where_missing",
     {{Step::Install, firstPackage, Holds::First, Holds::First},
      {Step::Repair, firstPackage, Holds::First, Holds::First},
      {Step::Uninstall, firstPackage, Holds::None, Holds::None}}},
    // Set before any product: the product does not join, writes nothing,
    // removes nothing.
    {"set_before_any_product",
     {{Step::AdminSets, nullptr, Holds::Admin, Holds::None},
      {Step::Install, firstPackage, Holds::Admin, Holds::None},
      {Step::Repair, firstPackage, Holds::Admin, Holds::None},
      {Step::MinorUpdate, firstPackage, Holds::Admin, Holds::None},
      {Step::Uninstall, firstPackage, Holds::Admin, Holds::None}}},
    // Set before, then deleted: a repair does not write it (with Transitive
    // the condition, true now, would install the component).
    {"set_before_then_deleted",
     {{Step::AdminSets, nullptr},
      {Step::Install, firstPackage, Holds::Admin, Holds::None},
      {Step::AdminDeletes, nullptr, Holds::None, Holds::None},
      {Step::Repair, firstPackage, Holds::None, Holds::None},
      {Step::Uninstall, firstPackage, Holds::None, Holds::None}}},
    // Changed after the install: the note stays, so no repair or update
    // writes (NeverOverwrite), and the last removal names no value then.
    {"changed_after_the_install",
     {{Step::Install, firstPackage, Holds::First, Holds::First},
      {Step::AdminSets, nullptr, Holds::Admin, Holds::First},
      {Step::Repair, firstPackage, Holds::Admin, Holds::First},
      {Step::MinorUpdate, firstPackage, Holds::Admin, Holds::First},
      {Step::Uninstall, firstPackage, Holds::Admin, Holds::None}}},
    // Deleted after the install: not written back; the note goes last.
    {"deleted_after_the_install",
     {{Step::Install, firstPackage, Holds::First, Holds::First},
      {Step::AdminDeletes, nullptr, Holds::None, Holds::First},
      {Step::Repair, firstPackage, Holds::None, Holds::First},
      {Step::MinorUpdate, firstPackage, Holds::None, Holds::First},
      {Step::Uninstall, firstPackage, Holds::None, Holds::None}}},
    // A second product joins and keeps what the first wrote.
    {"second_product_keeps_it",
     {{Step::Install, firstPackage, Holds::First, Holds::First},
      {Step::Install, secondPackage, Holds::First, Holds::First},
      {Step::Uninstall, firstPackage, Holds::First, Holds::First},
      {Step::Uninstall, secondPackage, Holds::None, Holds::None}}},
    // A major upgrade keeps it (the old product goes after the new one has
    // joined); the upgrade's removal takes it.
    {"major_upgrade",
     {{Step::Install, firstPackage, Holds::First, Holds::First},
      {Step::Upgrade, nextPackage, Holds::First, Holds::First},
      {Step::Uninstall, nextPackage, Holds::None, Holds::None}}},
    {"changed_then_major_upgrade",
     {{Step::Install, firstPackage},
      {Step::AdminSets, nullptr},
      {Step::Upgrade, nextPackage, Holds::Admin, Holds::First},
      {Step::Uninstall, nextPackage, Holds::Admin, Holds::None}}},
    {"changed_with_two_products",
     {{Step::Install, firstPackage},
      {Step::Install, secondPackage},
      {Step::AdminSets, nullptr},
      {Step::Uninstall, secondPackage, Holds::Admin, Holds::First},
      {Step::Repair, firstPackage, Holds::Admin, Holds::First},
      {Step::Uninstall, firstPackage, Holds::Admin, Holds::None}}},
};

// The packages' tables the walk goes by.
struct Package {
    std::vector<Row> properties, components, registry, actions, sequence, searches, locators;
};

class FamilyWalk {
  public:
    FamilyWalk(const FamilyValue& value, std::map<std::string, Package>* packages)
        : value_(value), packages_(packages) {}

    // Runs `step`; a problem (a value written under another name, a
    // condition that cannot be read) is added to `problems`.
    void run(const WalkStep& step, std::string* problems) {
        problems_ = problems;
        switch (step.step) {
        case Step::AdminSets:
            machine_[valuePath()] = value_.admin;
            break;
        case Step::AdminDeletes:
            machine_.erase(valuePath());
            break;
        case Step::Install:
            install(product(step.package), step.package);
            break;
        case Step::Repair:
            reinstall(product(step.package), step.package);
            break;
        case Step::MinorUpdate: // the product's next package, same product
            reinstall(product(step.package), nextPackage);
            break;
        case Step::Uninstall:
            uninstall(product(step.package), step.package);
            break;
        case Step::Upgrade:
            install(product(step.package), step.package);
            uninstall(product(firstPackage), firstPackage);
            break;
        }
    }

    std::string holds(bool note) const {
        const auto found = machine_.find(note ? notePath() : valuePath());
        return found == machine_.end() ? "(none)" : found->second;
    }
    std::string expected(Holds holds) const {
        return holds == Holds::Admin   ? value_.admin
               : holds == Holds::First ? value_.first
                                       : "(none)";
    }

  private:
    // The upgrade is a product of its own; a minor update stays the product.
    static std::string product(const char* package) { return package; }
    std::string valuePath() const {
        return std::string(contract::settingsKey) + "\\" + value_.value;
    }
    std::string notePath() const { return std::string(writtenKey) + "\\" + value_.value; }

    Package& tables(const std::string& package) { return (*packages_)[package]; }
    const Row* component(const Package& tables) const {
        return findRow(tables.components, "ComponentId", value_.code);
    }

    void problem(const std::string& text) { problems_->append("\n  ").append(text); }

    std::map<std::string, std::string> session(const Package& tables, const char* mode) {
        std::map<std::string, std::string> properties;
        for (const Row& row : tables.properties)
            properties[text(row, "Property")] = text(row, "Value");
        if (mode != nullptr)
            properties[mode] = "ALL";
        for (const Row& search : tables.searches) {
            const Row* locator = findRow(tables.locators, "Signature_", text(search, "Signature_"));
            if (locator == nullptr || number(*locator, "Root") != 2)
                continue;
            const auto found = machine_.find(text(*locator, "Key") + "\\" + text(*locator, "Name"));
            if (found != machine_.end())
                properties[text(search, "Property")] = found->second;
        }
        const Row* costFinalize = findRow(tables.sequence, "Action", "CostFinalize");
        std::vector<const Row*> steps;
        for (const Row& row : tables.sequence)
            if (costFinalize != nullptr &&
                number(row, "Sequence") < number(*costFinalize, "Sequence"))
                steps.push_back(&row);
        std::sort(steps.begin(), steps.end(), [](const Row* a, const Row* b) {
            return number(*a, "Sequence") < number(*b, "Sequence");
        });
        for (const Row* step : steps) {
            const Row* action = findRow(tables.actions, "Action", text(*step, "Action"));
            if (action == nullptr || (number(*action, "Type") & 0x3F) != actionSetProperty)
                continue;
            if (judge(text(*step, "Condition"), properties))
                properties[text(*action, "Source")] = format(text(*action, "Target"), properties);
        }
        return properties;
    }

    bool judge(const std::string& condition, const std::map<std::string, std::string>& properties) {
        std::string trouble;
        const bool value = ConditionReader(condition, properties).judge(&trouble);
        if (!trouble.empty())
            problem(trouble);
        return value;
    }

    static std::string format(const std::string& text,
                              const std::map<std::string, std::string>& properties) {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            const size_t open = text.find('[', at);
            const size_t close = open == std::string::npos ? open : text.find(']', open);
            if (close == std::string::npos) {
                out += text.substr(at);
                break;
            }
            out += text.substr(at, open - at);
            const auto found = properties.find(text.substr(open + 1, close - open - 1));
            if (found != properties.end())
                out += found->second;
            at = close + 1;
        }
        return out;
    }

    std::vector<const Row*> rows(const Package& tables) const {
        std::vector<const Row*> found;
        const Row* owner = component(tables);
        for (const Row& row : tables.registry)
            if (owner != nullptr && text(row, "Component_") == text(*owner, "Component"))
                found.push_back(&row);
        return found;
    }

    std::string path(const Row& row, const std::map<std::string, std::string>& properties) const {
        return format(text(row, "Key"), properties) + "\\" + format(text(row, "Name"), properties);
    }

    // Installs or reinstalls the component for `product`.
    void write(const Package& tables, const std::map<std::string, std::string>& properties) {
        const Row* owner = component(tables);
        const Row* keyPath = findRow(tables.registry, "Registry", text(*owner, "KeyPath"));
        if ((number(*owner, "Attributes") & componentNeverOverwrite) != 0 && keyPath != nullptr &&
            machine_.count(path(*keyPath, properties)) != 0)
            return;
        for (const Row* row : rows(tables)) {
            const std::string where = path(*row, properties);
            if (where != valuePath() && where != notePath())
                problem("wrote a value of another name: " + where);
            machine_[where] = format(text(*row, "Value"), properties);
        }
    }

    void removeRows(const Package& tables, const std::map<std::string, std::string>& properties) {
        for (const Row* row : rows(tables))
            machine_.erase(path(*row, properties));
    }

    void install(const std::string& product, const std::string& package) {
        const Package& found = tables(package);
        const Row* owner = component(found);
        if (owner == nullptr)
            return problem(package + ": no component " + value_.code);
        const auto properties = session(found, nullptr);
        if (!judge(text(*owner, "Condition"), properties))
            return;
        users_.insert(product);
        write(found, properties);
    }

    void reinstall(const std::string& product, const std::string& package) {
        const Package& found = tables(package);
        const Row* owner = component(found);
        if (owner == nullptr)
            return problem(package + ": no component " + value_.code);
        const auto properties = session(found, "REINSTALL");
        const bool joined = users_.count(product) != 0;
        if ((number(*owner, "Attributes") & componentTransitive) != 0) {
            const bool now = judge(text(*owner, "Condition"), properties);
            if (joined && !now) {
                users_.clear(); // removed even for its other users
                return removeRows(found, properties);
            }
            if (!joined && now) {
                users_.insert(product);
                return write(found, properties);
            }
        }
        if (joined)
            write(found, properties);
    }

    void uninstall(const std::string& product, const std::string& package) {
        const Package& found = tables(package);
        const Row* owner = component(found);
        if (owner == nullptr || users_.erase(product) == 0 || !users_.empty() ||
            (number(*owner, "Attributes") & componentPermanent) != 0)
            return;
        removeRows(found, session(found, "REMOVE"));
    }

    const FamilyValue& value_;
    std::map<std::string, Package>* packages_;
    std::map<std::string, std::string> machine_;
    std::set<std::string> users_;
    std::string* problems_ = nullptr;
};

TEST(MsiFamilyValues, WalkedThroughByWindowsInstallersRules) {
    std::map<std::string, Package> packages;
    for (const char* name : {firstPackage, nextPackage, secondPackage}) {
        LngMsi database;
        ASSERT_EQ(MsiOpenDatabaseA((testkit::testExeFolder() + name).c_str(), MSIDBOPEN_READONLY,
                                   database.put()),
                  static_cast<UINT>(ERROR_SUCCESS))
            << name;
        Package& tables = packages[name];
        tables.properties = tableRows(database.get(), "Property");
        tables.components = tableRows(database.get(), "Component");
        tables.registry = tableRows(database.get(), "Registry");
        tables.actions = tableRows(database.get(), "CustomAction");
        tables.sequence = tableRows(database.get(), "InstallExecuteSequence");
        tables.searches = tableRows(database.get(), "AppSearch");
        tables.locators = tableRows(database.get(), "RegLocator");
    }
    for (const FamilyValue& value : familyValues) {
        for (const Walk& walk : walks) {
            const testkit::RowScope scope(std::string(value.value) + "_" + walk.name.text,
                                          walk.name.place);
            FamilyWalk machine(value, &packages);
            int number = 0;
            for (const WalkStep& step : walk.steps) {
                ++number;
                std::string problems;
                machine.run(step, &problems);
                EXPECT_EQ(problems, "") << "step " << number;
                if (step.value != Holds::Unchecked) {
                    EXPECT_EQ(machine.holds(false), machine.expected(step.value))
                        << "the value after step " << number;
                }
                if (step.note != Holds::Unchecked) {
                    EXPECT_EQ(machine.holds(true), machine.expected(step.note))
                        << "the note after step " << number;
                }
            }
        }
    }
}

// For all users only: the upgrade's folder search reads the installed
// version's entry under HKLM, which a per-user install would write as well,
// while FindRelatedProducts (the upgrade's removal of the old version) sees
// only products of its own context.  A launch condition refuses a new install
// in the per-user context (ALLUSERS empty; Windows Installer empties it for
// ALLUSERS=2 MSIINSTALLPERUSER=1), and lets an installed product be repaired
// or removed.
TEST_P(MsiTables, InstallsForAllUsersOnly) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> conditions = tableRows(database(), "LaunchCondition");
    struct Context {
        const char* name;
        std::map<std::string, std::string> properties;
        bool allowed;
    };
    const Context contexts[] = {
        {"per-machine install", {{"ALLUSERS", "1"}}, true},
        {"per-user install", {{"ALLUSERS", ""}}, false},
        {"installed product", {{"ALLUSERS", ""}, {"Installed", "00:00:00"}}, true},
    };
    for (const Context& context : contexts) {
        SCOPED_TRACE(context.name);
        bool allowed = true;
        std::string message;
        for (const Row& row : conditions) {
            std::string problem;
            if (!ConditionReader(text(row, "Condition"), context.properties).judge(&problem)) {
                allowed = false;
                message = text(row, "Description");
            }
            EXPECT_EQ(problem, "");
        }
        EXPECT_EQ(allowed, context.allowed);
        if (!context.allowed) {
            EXPECT_NE(message.find("for all users"), std::string::npos) << message;
        }
    }
    const std::vector<Row> sequence = tableRows(database(), "InstallExecuteSequence");
    ASSERT_NE(findRow(sequence, "Action", "LaunchConditions"), nullptr);
}

// The family values' components in every package: the shared codes, 64-bit,
// their rows in HKLM's 64-bit view under the settings key and the notes'
// key, the texts from the public properties DEFLANGUAGE and TITLE (passed on
// to the install's server side), and the value's name property naming the
// value in a plain session.  What they do on each install, repair, upgrade
// and removal: MsiFamilyValues below.
TEST_P(MsiTables, FamilyValuesSharedInTheSixtyFourBitView) {
    const testkit::RowScope scope(GetParam());
    const std::vector<Row> components = tableRows(database(), "Component");
    const std::vector<Row> registry = tableRows(database(), "Registry");
    struct Shared {
        const char* code;
        const char* value;
        const char* property; // what is written
    };
    for (const Shared& shared :
         {Shared{familyDefaultComponent, contract::defaultLanguageValue, "DEFLANGUAGE"},
          Shared{familyTitleComponent, contract::titleValue, "TITLE"}}) {
        SCOPED_TRACE(shared.value);
        const Row* component = findRow(components, "ComponentId", shared.code);
        ASSERT_NE(component, nullptr) << "no component " << shared.code;
        EXPECT_NE(number(*component, "Attributes") & component64Bit, 0);
        EXPECT_NE(number(*component, "Attributes") & componentRegistryKeyPath, 0);
        std::set<std::string> keys;
        for (const Row& row : registry) {
            if (text(row, "Component_") != text(*component, "Component"))
                continue;
            EXPECT_EQ(number(row, "Root"), 2) << "not HKLM";
            keys.insert(text(row, "Key"));
            const std::string name = text(row, "Name");
            if (name.size() > 2 && name.front() == '[') {
                EXPECT_EQ(property(database(), name.substr(1, name.size() - 2).c_str()),
                          shared.value);
            }
        }
        EXPECT_EQ(keys, (std::set<std::string>{contract::settingsKey, writtenKey}));
        EXPECT_NE(property(database(), "SecureCustomProperties").find(shared.property),
                  std::string::npos);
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

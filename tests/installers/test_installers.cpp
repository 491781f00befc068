// The packaging examples through a product's life: installed silently, a
// user's choice made, reinstalled, upgraded, a second product of the family
// installed beside, uninstalled.  The packages are built against this build's
// langselect.exe and the fixture packs (CMakeLists.txt next to this file,
// which names the products stated below).  Each case changes machine-wide
// values and Program Files: it runs alone, and cleans up first and last, so
// that a case that fails halfway leaves nothing to the next run.
//
// On Windows a deferred custom action without impersonation runs as
// LocalSystem, in session 0 where no user sees a window; Wine has neither and
// runs it as the installing user, on the test's screen.  So the MSI's
// install-time run stores its pack for nobody on Windows, for the installing
// user here: where that shows, either is accepted.  Any window of the
// installed program during an install fails the case: on Windows nobody could
// answer it.
#include <windows.h>
#include <msi.h>

#include "contract.h"
#include "lang_handle.h"
#include "testkit_drive.h"
#include "testkit_job.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testkit::operator<<;

using testkit::RunResult;

const char stem[] = "lstest";
const char* const packExtensions[] = {"DEU", "CSY", "FRA"};
// Where each product of the family has its entry (the examples' convention,
// not the program's), and where NSIS products appear in Programs and Features.
const char productsKey[] = "SOFTWARE\\KAVLO\\Products";
// Where the examples note what a product of the family wrote of the family's
// values.
const char writtenKey[] = "SOFTWARE\\KAVLO\\Written";
const char uninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A run that needs longer than this has a window waiting for someone.
const DWORD installerTimeoutMs = 90000;
// An unattended install that ends by itself ends well within this.
const DWORD unattendedTimeoutMs = 45000;
// The pack the key step names when the family's default is not one the
// package ships: the package's first.
const char firstPack[] = "DEU";
// A language none of the test packages ships.
const char unshippedLanguage[] = "ITA";
const DWORD programTimeoutMs = 30000;

enum class Kind { Nsis, Msi };

struct Product {
    const char* name;        // the folder under Program Files and the entries' name
    const char* package;     // the built installer of version 1.0.0, beside this test
    const char* nextPackage; // the same product at 1.0.1, or null
    const char* defaultLanguage;
    const char* caption;
};

struct InstallerKind {
    testkit::RowName name;
    Kind kind;
    Product first;
    Product second;
};

const InstallerKind installerKinds[] = {
    {"nsis",
     Kind::Nsis,
     {"Langselect NSIS Test", "lstest-install.exe", "lstest-install-next.exe", "DEU",
      "Choose a language"},
     {"Langselect NSIS Second", "lssecond-install.exe", nullptr, "FRA", "Second product"}},
    {"msi",
     Kind::Msi,
     {"Langselect MSI Test", "lstest.msi", "lstest-next.msi", "DEU", "Choose a language"},
     {"Langselect MSI Second", "lssecond.msi", nullptr, "FRA", "Second product"}},
};

// A path in double quotes, for a command line.  (Built by appending: GCC 12
// in C++20 mode warns falsely of overlapping copies where a literal is put
// before a temporary string.)
// The run ended by itself with exit code 0; else how it ended, with its
// problem.
::testing::AssertionResult endedWithZero(const RunResult& run) {
    if (!run.exited)
        return ::testing::AssertionFailure() << "did not end by itself: " << run.problem;
    if (run.exitCode != 0)
        return ::testing::AssertionFailure()
               << "exit code " << run.exitCode << ", not 0: " << run.problem;
    return ::testing::AssertionSuccess();
}

// The same, and no window of the installed program was ever shown.
::testing::AssertionResult endedQuietlyWithZero(const RunResult& run) {
    ::testing::AssertionResult ended = endedWithZero(run);
    if (!ended)
        return ended;
    if (!run.windows.empty())
        return ::testing::AssertionFailure() << run.problem;
    return ::testing::AssertionSuccess();
}

std::string quoted(const std::string& path) {
    std::string line(1, '"');
    return line.append(path).append(1, '"');
}

bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string programFilesFolder() {
    char path[MAX_PATH];
    const DWORD length = ExpandEnvironmentStringsA("%ProgramFiles%", path, MAX_PATH);
    return length > 1 && length <= MAX_PATH ? testkit::withBackslash(path) : std::string();
}

std::string machineText(const char* name) {
    return testkit::readSettingsValue(HKEY_LOCAL_MACHINE, name).text();
}

// A text value of another key of HKLM; "(none)" when it is not there.
std::string machineText(const std::string& keyName, const char* name) {
    LngKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS)
        return "(none)";
    char buffer[1024] = {};
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueExA(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS)
        return "(none)";
    return buffer;
}

void deleteMachineValue(const char* keyName, const char* name) {
    LngKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueA(key.get(), name);
}

// The product codes of the installed MSI products named `name`.  (Not by
// upgrade code: after a major upgrade Wine's msi has dropped the new
// product's upgrade code with the old product's.)
std::vector<std::string> msiProductsNamed(const char* name) {
    std::vector<std::string> codes;
    char code[39];
    for (DWORD index = 0; MsiEnumProductsA(index, code) == ERROR_SUCCESS; ++index) {
        char installed[256] = "";
        DWORD size = sizeof installed;
        if (MsiGetProductInfoA(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME, installed, &size) ==
                ERROR_SUCCESS &&
            lstrcmpA(installed, name) == 0)
            codes.push_back(code);
    }
    return codes;
}

::testing::AssertionResult sameBytes(const std::string& installed, const std::string& expected) {
    std::string have;
    std::string want;
    if (!testkit::readFile(installed, &have))
        return ::testing::AssertionFailure() << installed << " cannot be read";
    if (!testkit::readFile(expected, &want))
        return ::testing::AssertionFailure() << expected << " cannot be read";
    if (have != want)
        return ::testing::AssertionFailure()
               << installed << " (" << have.size() << " bytes) is not " << expected << " ("
               << want.size() << " bytes)";
    return ::testing::AssertionSuccess();
}

class InstallerTest : public testing::TestWithParam<InstallerKind> {
  protected:
    void SetUp() override {
        programFiles_ = programFilesFolder();
        ASSERT_FALSE(programFiles_.empty());
        for (const Product* product : {&GetParam().first, &GetParam().second}) {
            ASSERT_TRUE(fileExists(packagePath(product->package))) << product->package;
            if (product->nextPackage != nullptr) {
                ASSERT_TRUE(fileExists(packagePath(product->nextPackage))) << product->nextPackage;
            }
        }
        // A machine with no product of the family and none of its values
        // (the values as they were come back when the case ends).
        removeProduct(GetParam().second);
        removeProduct(GetParam().first);
        testkit::removeTree(elsewhere());
        clearFamilyValues();
    }

    void TearDown() override {
        removeProduct(GetParam().second);
        removeProduct(GetParam().first);
        testkit::removeTree(elsewhere());
        clearFamilyValues();
        for (const std::string& key : keys_)
            testkit::deleteSettingsValue(HKEY_CURRENT_USER, key);
    }

    std::string packagePath(const char* package) const {
        return testkit::testExeFolder() + package;
    }
    std::string folder(const Product& product) const { return programFiles_ + product.name + "\\"; }
    std::string guidePath(const Product& product) const { return folder(product) + stem + ".lng"; }
    // Another folder an upgrade is told to go to.
    std::string elsewhere() const { return programFiles_ + "Langselect Elsewhere\\"; }
    bool nsis() const { return GetParam().kind == Kind::Nsis; }

    // An MSI run logs to a file beside this test; when it fails, the part of
    // the log where the failure shows becomes the result's problem.
    RunResult runInstaller(std::string commandLine, const Product& product) {
        const std::string log = testkit::testExeFolder() + "msiexec.log";
        const bool msi = commandLine.compare(0, 8, "msiexec ") == 0;
        if (msi) {
            DeleteFileA(log.c_str());
            commandLine += " /l*v \"" + log + "\"";
        }
        RunResult result = testkit::runJob(commandLine, timeoutMs_, folder(product));
        if (result.exited && result.exitCode != 0) {
            result.problem = "exit code " + std::to_string(result.exitCode) + " from " +
                             commandLine + (result.problem.empty() ? "" : "; ") + result.problem;
            if (msi)
                result.problem.append("\n").append(logExcerpt(log));
        }
        return result;
    }

    // The actions that did not succeed (Windows logs a failure as "Return
    // value 3", Wine's msi as 0), then the log's end.
    static std::string logExcerpt(const std::string& path) {
        std::string bytes = testkit::readFile(path);
        if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
            std::string narrowed; // UTF-16: the log's text is ASCII
            for (size_t i = 2; i + 1 < bytes.size(); i += 2)
                narrowed += bytes[i];
            bytes = narrowed;
        }
        std::string unsuccessful;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find('\n', at);
            end = end == std::string::npos ? bytes.size() : end + 1;
            const std::string line = bytes.substr(at, end - at);
            if (line.compare(0, 12, "Action ended") == 0 &&
                line.find("Return value 1.") == std::string::npos)
                unsuccessful += "  " + line;
            at = end;
        }
        const size_t tail = bytes.size() > 1500 ? bytes.size() - 1500 : 0;
        return "msiexec log " + path + ": actions that did not succeed:\n" + unsuccessful +
               "... its end:\n" + bytes.substr(tail);
    }

    // `options`: the installer's own, NAME="value" for msiexec, the NSIS
    // installer's with a slash in front.
    struct Option {
        const char* name;
        const char* value;
    };
    RunResult install(const Product& product, const char* package,
                      const std::vector<Option>& options = {}) {
        std::string line = nsis() ? quoted(packagePath(package)) + " /S"
                                  : "msiexec /i " + quoted(packagePath(package)) + " /qn";
        for (const Option& option : options)
            line += std::string(nsis() ? " /" : " ") + option.name + "=\"" + option.value + "\"";
        return runInstaller(line, product);
    }

    // A repair of the installed version: NSIS's installer run again; the
    // MSI's reinstall of everything, in the form that works on Windows and
    // under Wine (whose msiexec does nothing with /f or /fa).
    RunResult repair(const Product& product) {
        if (nsis())
            return install(product, product.package);
        return runInstaller("msiexec /i " + quoted(packagePath(product.package)) +
                                " REINSTALL=ALL REINSTALLMODE=omus /qn",
                            product);
    }

    // Installs into `target` (ending with a backslash): NSIS's /D=, last and
    // unquoted; the MSI's INSTALLDIR.
    RunResult installInto(const Product& product, const char* package, const std::string& target) {
        if (nsis())
            return runInstaller(quoted(packagePath(package)) +
                                    " /S /D=" + target.substr(0, target.size() - 1),
                                product);
        return runInstaller("msiexec /i " + quoted(packagePath(package)) +
                                " /qn INSTALLDIR=" + quoted(target),
                            product);
    }

    // NSIS: /S and _?= must not be combined here: _?= would keep the
    // uninstaller from removing itself and the folder.
    RunResult uninstall(const Product& product) {
        if (nsis())
            return runInstaller(quoted(folder(product) + "uninstall.exe") + " /S", product);
        const std::vector<std::string> codes = msiProductsNamed(product.name);
        if (codes.size() != 1) {
            RunResult none;
            none.problem = std::to_string(codes.size()) + " products named " + product.name;
            return none;
        }
        return runInstaller("msiexec /x " + codes[0] + " /qn", product);
    }

    // Whatever a failed case or an earlier run left of the product.
    void removeProduct(const Product& product) {
        if (nsis()) {
            if (fileExists(folder(product) + "uninstall.exe"))
                uninstall(product);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(uninstallKey) + product.name).c_str());
        } else {
            for (const std::string& code : msiProductsNamed(product.name))
                runInstaller("msiexec /x " + code + " /qn", product);
        }
        testkit::endProcessesIn(folder(product));
        testkit::removeTree(folder(product));
        deleteMachineValue(productsKey, product.name);
    }

    // The product's entries in Programs and Features: the version of each.
    std::vector<std::string> registeredVersions(const Product& product) const {
        std::vector<std::string> versions;
        if (nsis()) {
            const std::string version =
                machineText(std::string(uninstallKey) + product.name, "DisplayVersion");
            if (version != "(none)")
                versions.push_back(version);
            return versions;
        }
        for (const std::string& code : msiProductsNamed(product.name)) {
            char version[64] = "";
            DWORD size = sizeof version;
            MsiGetProductInfoA(code.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &size);
            versions.push_back(version);
        }
        return versions;
    }

    // The installation's key, remembered for the clean-up; empty for none.
    std::string key(const Product& product) {
        const std::string text = testkit::keyOf(testkit::readFile(guidePath(product)));
        if (!text.empty())
            keys_.push_back(text);
        return text;
    }

    RunResult runProgram(const Product& product, const std::string& options) {
        return testkit::runJob(quoted(folder(product) + "langselect.exe") + " " + options,
                               programTimeoutMs, folder(product));
    }

    void expectInstalled(const Product& product) {
        EXPECT_TRUE(fileExists(folder(product) + "langselect.exe")) << product.name;
        EXPECT_TRUE(fileExists(guidePath(product))) << product.name;
        for (const char* extension : packExtensions)
            EXPECT_TRUE(fileExists(folder(product) + stem + "." + extension))
                << product.name << ": " << extension;
    }

    // After an uninstall.  The MSI leaves the guide file with `keptKey`, so
    // that an install into the folder later finds the per-user values it
    // leaves too; NSIS removes the folder.
    void expectNothingInstalled(const Product& product, const std::string& keptKey) {
        if (nsis()) {
            EXPECT_FALSE(fileExists(folder(product))) << "the folder stays: " << folder(product);
        } else {
            EXPECT_EQ(testkit::readFile(guidePath(product)), keptKey);
            EXPECT_FALSE(fileExists(folder(product) + "langselect.exe"));
            for (const char* extension : packExtensions)
                EXPECT_FALSE(fileExists(folder(product) + stem + "." + extension)) << extension;
        }
        EXPECT_TRUE(registeredVersions(product).empty()) << product.name << " is still registered";
        EXPECT_EQ(machineText(productsKey, product.name), "(none)") << product.name;
    }

    // The per-user value an install-time run left for the installing user:
    // the pack it named (NSIS; the MSI under Wine) or nothing (the MSI on
    // Windows).
    void expectInstallTimeValue(const std::string& installationKey, const char* extension) {
        const std::string stored = testkit::userValue(installationKey).text();
        if (nsis()) {
            EXPECT_EQ(stored, extension);
        } else
            EXPECT_TRUE(stored == extension || stored == "(none)") << stored;
    }

    // A user's choice after a reinstall or upgrade: kept.  The MSI runs its
    // key step on every install, as LocalSystem on Windows (the user's
    // choice stays), as the installing user under Wine (it stores its pack).
    void expectChoiceKept(const std::string& installationKey, const char* choice,
                          const char* installTimePack) {
        const std::string stored = testkit::userValue(installationKey).text();
        if (nsis()) {
            EXPECT_EQ(stored, choice) << "the choice changed";
        } else
            EXPECT_TRUE(stored == choice || stored == installTimePack)
                << "the choice changed: " << stored;
    }

    // After the last product: no note of what the family wrote.
    static void expectNoNotes() {
        EXPECT_EQ(machineText(writtenKey, contract::defaultLanguageValue), "(none)");
        EXPECT_EQ(machineText(writtenKey, contract::titleValue), "(none)");
    }

    // The names of the values under the family's machine-wide key, in byte order.
    static std::vector<std::string> familyValueNames() {
        std::vector<std::string> names = testkit::settingsValueNames(HKEY_LOCAL_MACHINE);
        std::sort(names.begin(), names.end());
        return names;
    }

    // A case of a table run on a fresh machine: the row's name, after the
    // installer's, for its RowScope; no product and no family values.
    std::string freshMachineRow(const testkit::RowName& row, const Product& product) {
        std::string name = testkit::rowName(GetParam());
        name.append(1, '_').append(row.text);
        removeProduct(product);
        clearFamilyValues();
        return name;
    }

    // The family's values and the notes of what was written, none of them.
    void clearFamilyValues() {
        defaultLanguage_.remove();
        title_.remove();
        deleteMachineValue(writtenKey, contract::defaultLanguageValue);
        deleteMachineValue(writtenKey, contract::titleValue);
    }

    std::string programFiles_;
    std::vector<std::string> keys_;
    DWORD timeoutMs_ = installerTimeoutMs;
    testkit::MachineValue defaultLanguage_{contract::defaultLanguageValue};
    testkit::MachineValue title_{contract::titleValue};
};

TEST_P(InstallerTest, InstallWritesKeyAndValuesUninstallRemovesProduct) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const RunResult installed = install(product, product.package);
    ASSERT_TRUE(endedWithZero(installed));

    expectInstalled(product);
    EXPECT_EQ(machineText(contract::defaultLanguageValue), product.defaultLanguage);
    EXPECT_EQ(machineText(contract::titleValue), product.caption);
    EXPECT_EQ(registeredVersions(product), std::vector<std::string>{"1.0.0"});
    if (nsis()) {
        EXPECT_EQ(machineText(std::string(uninstallKey) + product.name, "UninstallString"),
                  quoted(folder(product) + "uninstall.exe"));
    }

    // The program's run during the install gave the empty guide file its key.
    const std::string guide = testkit::readFile(guidePath(product));
    ASSERT_TRUE(testkit::isRegistryGuid(guide)) << "guide file holds \"" << guide << "\"";
    const std::string installationKey = key(product);
    expectInstallTimeValue(installationKey, product.defaultLanguage);

    // A user's first run, unelevated: the key is there, the choice is stored.
    const RunResult chosen = runProgram(product, "/res:fra");
    ASSERT_TRUE(chosen.exited) << chosen.problem;
    EXPECT_EQ(chosen.exitCode, contract::exitSuccess);
    EXPECT_EQ(testkit::userValue(installationKey).text(), "FRA");

    const RunResult removed = uninstall(product);
    ASSERT_TRUE(removed.exited) << removed.problem;
    EXPECT_EQ(removed.exitCode, 0u) << removed.problem;
    expectNothingInstalled(product, installationKey);
    // The last product of the family takes the family's values with it.
    EXPECT_EQ(machineText(contract::defaultLanguageValue), "(none)");
    EXPECT_EQ(machineText(contract::titleValue), "(none)");
    expectNoNotes();
    // NSIS removes the uninstalling user's value; an MSI cannot name a value
    // after a file's content, and leaves it.
    EXPECT_EQ(testkit::userValue(installationKey).text(), nsis() ? "(none)" : "FRA");
}

// A reinstall (NSIS) and an upgrade to 1.0.1 (both) keep the key, and the
// user's FRA under it: NSIS does not run the program again, the MSI's run
// keeps a valid key, and the guide file is not replaced.  The upgrade's
// program is in place, and one product is registered.
TEST_P(InstallerTest, ReinstallAndUpgradeKeepKeyAndChoice) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const RunResult installed = install(product, product.package);
    ASSERT_TRUE(endedWithZero(installed));
    const std::string installationKey = key(product);
    ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
    const RunResult chosen = runProgram(product, "/res:fra");
    ASSERT_TRUE(chosen.exited) << chosen.problem;
    ASSERT_EQ(testkit::userValue(installationKey).text(), "FRA");

    struct Step {
        const char* what;
        const char* package;
        const char* version;
        const char* payload; // the folder of the program it installs
    };
    std::vector<Step> steps;
    if (nsis())
        steps.push_back({"reinstall", product.package, "1.0.0", "payload"});
    steps.push_back({"upgrade", product.nextPackage, "1.0.1", "payload-next"});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const RunResult again = install(product, step.package);
        ASSERT_TRUE(endedWithZero(again));
        EXPECT_EQ(testkit::readFile(guidePath(product)), installationKey) << "the key changed";
        expectChoiceKept(installationKey, "FRA", product.defaultLanguage);
        EXPECT_EQ(registeredVersions(product), std::vector<std::string>{step.version});
        EXPECT_TRUE(sameBytes(folder(product) + "langselect.exe",
                              testkit::testExeFolder() + step.payload + "\\langselect.exe"));
        expectInstalled(product);
    }

    const RunResult removed = uninstall(product);
    ASSERT_TRUE(removed.exited) << removed.problem;
    EXPECT_EQ(removed.exitCode, 0u) << removed.problem;
    expectNothingInstalled(product, installationKey);
}

// Two products with different defaults, installed one after the other: the
// first one's values stay (written only where missing); uninstalling it
// leaves them for the second, whose program still finds its default; the
// second one's uninstall, the last, removes them.
TEST_P(InstallerTest, SecondProductKeepsFamilyValues) {
    const testkit::RowScope scope(GetParam());
    const Product& first = GetParam().first;
    const Product& second = GetParam().second;
    for (const Product* product : {&first, &second}) {
        const RunResult installed = install(*product, product->package);
        ASSERT_TRUE(endedWithZero(installed)) << product->name;
    }
    const std::string firstKey = key(first);
    const std::string secondKey = key(second);
    EXPECT_EQ(machineText(contract::defaultLanguageValue), first.defaultLanguage);
    EXPECT_EQ(machineText(contract::titleValue), first.caption);

    const RunResult removed = uninstall(first);
    ASSERT_TRUE(removed.exited) << removed.problem;
    EXPECT_EQ(removed.exitCode, 0u) << removed.problem;
    expectNothingInstalled(first, firstKey);
    EXPECT_EQ(machineText(contract::defaultLanguageValue), first.defaultLanguage)
        << "the family's default went with one product of two";
    EXPECT_EQ(machineText(contract::titleValue), first.caption)
        << "the family's caption went with one product of two";
    expectInstalled(second);

    // The second product's program still chooses the family's default by itself.
    const RunResult silent = runProgram(second, "/silent");
    ASSERT_TRUE(silent.exited) << silent.problem;
    EXPECT_EQ(silent.exitCode, contract::exitSuccess);
    EXPECT_EQ(testkit::userValue(secondKey).text(), first.defaultLanguage);

    const RunResult last = uninstall(second);
    ASSERT_TRUE(last.exited) << last.problem;
    EXPECT_EQ(last.exitCode, 0u) << last.problem;
    expectNothingInstalled(second, secondKey);
    EXPECT_EQ(machineText(contract::defaultLanguageValue), "(none)");
    EXPECT_EQ(machineText(contract::titleValue), "(none)");
}

// The administrator's DEFLANGUAGE and TITLE (msiexec properties, NSIS options)
// set the family's values on a machine that had none, and the install-time
// run stores that default; values already there stay.
TEST_P(InstallerTest, DefaultLanguageAndTitleOptions) {
    struct Case {
        testkit::RowName name;
        const char* presetDefault; // null: the machine has none
        const char* presetTitle;
        const char* expectedDefault;
        const char* expectedTitle;
    };
    const Case cases[] = {
        {"machine_without_values", nullptr, nullptr, "FRA", "Admin caption"},
        {"machine_with_values", "CSY", "Kept caption", "CSY", "Kept caption"},
    };
    const Product& product = GetParam().first;
    for (const Case& row : cases) {
        // Reported at the machine's row, naming the installer's too.
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        if (row.presetDefault != nullptr) {
            ASSERT_EQ(defaultLanguage_.set(row.presetDefault), ERROR_SUCCESS);
            ASSERT_EQ(title_.set(row.presetTitle), ERROR_SUCCESS);
        }
        const RunResult installed =
            install(product, product.package, {{"DEFLANGUAGE", "FRA"}, {"TITLE", "Admin caption"}});
        ASSERT_TRUE(endedWithZero(installed));
        EXPECT_EQ(machineText(contract::defaultLanguageValue), row.expectedDefault);
        EXPECT_EQ(machineText(contract::titleValue), row.expectedTitle);
        const std::string installationKey = key(product);
        ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
        expectInstallTimeValue(installationKey, row.expectedDefault);
    }
}

// A folder named like a guide file that sorts before the product's own, with
// a file named after its stem as a pack is, is the guide file the program
// takes: it cannot read or write a key there, and its run ends with -1 and no
// window (without "/silent" its "/res:" would show the code 3 box, which
// nobody could answer).  A first install must fail and leave nothing of the
// product behind: no program, packs, uninstaller, entries or family values,
// also in a folder an earlier removal left with a keyless guide file (an
// MSI's removal keeps its guide file; a guide file is not an installation).
// That guide file is not the failed install's: it stays as it was.
TEST_P(InstallerTest, FailingProgramFailsTheInstall) {
    struct Case {
        testkit::RowName name;
        const char* keptGuide; // the guide file already in the folder, or null
    };
    const Case cases[] = {
        {"fresh_folder", nullptr},
        {"kept_keyless_guide_file", "short"},
    };
    const Product& product = GetParam().first;
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        ASSERT_TRUE(testkit::makeFolder(folder(product)));
        ASSERT_TRUE(testkit::makeFolder(folder(product) + "0.lng"));
        ASSERT_TRUE(testkit::writeFile(folder(product) + "0.DEU", "not the product's"));
        if (row.keptGuide != nullptr) {
            ASSERT_TRUE(testkit::writeFile(guidePath(product), row.keptGuide));
        }

        const RunResult installed = install(product, product.package);
        ASSERT_TRUE(installed.exited) << installed.problem;
        EXPECT_NE(installed.exitCode, 0u);
        EXPECT_TRUE(installed.windows.empty()) << installed.problem;
        EXPECT_FALSE(fileExists(folder(product) + "langselect.exe")) << "langselect.exe stays";
        for (const char* extension : packExtensions)
            EXPECT_FALSE(fileExists(folder(product) + stem + "." + extension))
                << "the pack " << extension << " stays";
        EXPECT_FALSE(fileExists(folder(product) + "uninstall.exe")) << "uninstall.exe stays";
        // NSIS removes the guide file it made and keeps one it found; Wine's
        // rollback leaves the MSI's (never removed) empty one, which holds no
        // key either way.
        if (nsis() && row.keptGuide == nullptr) {
            EXPECT_FALSE(fileExists(guidePath(product)));
        } else if (nsis()) {
            EXPECT_EQ(testkit::readFile(guidePath(product)), row.keptGuide);
        } else
            EXPECT_EQ(testkit::keyOf(testkit::readFile(guidePath(product))), "");
        EXPECT_TRUE(registeredVersions(product).empty()) << "in Programs and Features";
        EXPECT_EQ(machineText(productsKey, product.name), "(none)") << "the product's entry";
        EXPECT_EQ(machineText(contract::defaultLanguageValue), "(none)");
        EXPECT_EQ(machineText(contract::titleValue), "(none)");
    }
}

// NSIS: an upgrade whose program run fails (the guide file lost its key, and
// a folder named like a guide file, with a file of its stem, comes first) fails, and takes back
// only what it put down: the installation that was there stays usable, with its files, its entries
// and the family's values.  (An MSI's failed upgrade is rolled back by Windows Installer; Wine's
// msi removes the old version's files as well, so that cannot be shown here.)
using NsisInstallerTest = InstallerTest;
TEST_P(NsisInstallerTest, FailedUpgradeKeepsThePreviousInstallation) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const RunResult installed = install(product, product.package);
    ASSERT_TRUE(endedWithZero(installed));
    key(product);
    ASSERT_TRUE(testkit::writeFile(guidePath(product), ""));
    ASSERT_TRUE(testkit::makeFolder(folder(product) + "0.lng"));
    ASSERT_TRUE(testkit::writeFile(folder(product) + "0.DEU", "not the product's"));

    const RunResult upgraded = install(product, product.nextPackage);
    ASSERT_TRUE(upgraded.exited) << upgraded.problem;
    EXPECT_NE(upgraded.exitCode, 0u);
    expectInstalled(product);
    EXPECT_EQ(registeredVersions(product).size(), 1u);
    EXPECT_NE(machineText(productsKey, product.name), "(none)");
    EXPECT_TRUE(fileExists(folder(product) + "uninstall.exe"));
    EXPECT_EQ(machineText(contract::defaultLanguageValue), product.defaultLanguage);
    EXPECT_EQ(machineText(contract::titleValue), product.caption);
}

// Deployed unattended where the family's default is a language the package
// does not ship (set on the machine by an administrator or another product,
// or given on the command line), or one it ships written in another case:
// the install ends by itself with 0, the installed program never shows a
// window (on Windows the install-time run is in session 0, or pushed as the
// system account, where nobody could answer one), and the installation has
// its key.  The run stores a pack the package ships: the default when it is
// one, else the first.
TEST_P(InstallerTest, UnattendedInstallShowsNoWindowWhateverTheDefault) {
    struct Case {
        testkit::RowName name;
        const char* onMachine; // "deflanguage" before the install, or null
        const char* given;     // DEFLANGUAGE on the command line, or null
        const char* expectedDefault;
        const char* expectedPack;
    };
    const Case cases[] = {
        {"unshipped_default_on_machine", unshippedLanguage, nullptr, unshippedLanguage, firstPack},
        {"unshipped_default_given", nullptr, unshippedLanguage, unshippedLanguage, firstPack},
        {"shipped_default_in_lower_case", "fra", nullptr, "fra", "FRA"},
    };
    const Product& product = GetParam().first;
    timeoutMs_ = unattendedTimeoutMs;
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        if (row.onMachine != nullptr) {
            ASSERT_EQ(defaultLanguage_.set(row.onMachine), ERROR_SUCCESS);
        }
        std::vector<Option> options;
        if (row.given != nullptr)
            options.push_back({"DEFLANGUAGE", row.given});
        const RunResult installed = install(product, product.package, options);
        ASSERT_TRUE(endedQuietlyWithZero(installed));
        EXPECT_EQ(machineText(contract::defaultLanguageValue), row.expectedDefault);
        const std::string installationKey = key(product);
        EXPECT_TRUE(testkit::isRegistryGuid(installationKey))
            << "guide file holds \"" << testkit::readFile(guidePath(product)) << "\"";
        expectInstallTimeValue(installationKey, row.expectedPack);
        expectInstalled(product);
    }
}

// An upgrade told to go to another folder goes where the installed version
// is: the program there is replaced, the key and the user's choice stay, one
// version is registered, and nothing is left in either folder that no
// product owns.
TEST_P(InstallerTest, UpgradeToAnotherFolderStaysInTheInstalledOne) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    ASSERT_TRUE(endedWithZero(install(product, product.package)));
    const std::string installationKey = key(product);
    ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
    const RunResult chosen = runProgram(product, "/res:fra");
    ASSERT_TRUE(chosen.exited) << chosen.problem;
    ASSERT_EQ(testkit::userValue(installationKey).text(), "FRA");

    const RunResult upgraded = installInto(product, product.nextPackage, elsewhere());
    ASSERT_TRUE(endedQuietlyWithZero(upgraded));
    EXPECT_EQ(registeredVersions(product), std::vector<std::string>{"1.0.1"});
    EXPECT_TRUE(sameBytes(folder(product) + "langselect.exe",
                          testkit::testExeFolder() + "payload-next\\langselect.exe"));
    expectInstalled(product);
    EXPECT_EQ(testkit::readFile(guidePath(product)), installationKey) << "the key changed";
    expectChoiceKept(installationKey, "FRA", firstPack);
    // (NSIS writes the folder without its last backslash.)
    EXPECT_EQ(testkit::withBackslash(machineText(productsKey, product.name)), folder(product));
    EXPECT_FALSE(fileExists(elsewhere() + "langselect.exe")) << "a copy in " << elsewhere();
    EXPECT_FALSE(fileExists(elsewhere() + stem + ".lng")) << "a guide file in " << elsewhere();

    const RunResult removed = uninstall(product);
    ASSERT_TRUE(endedWithZero(removed));
    expectNothingInstalled(product, installationKey);
}

// An administrator's values, set before any product, changed after one wrote
// its own, or deleted after, are the administrator's: a repair (NSIS: the
// same installer again; the MSI: REINSTALL=ALL) neither changes them nor
// writes them back, writes no value of another name, and removing the only
// product leaves them as they are.  (What a product wrote and nobody changed
// goes with the last product: InstallWritesKeyAndValuesUninstallRemovesProduct.
// What Windows Installer would do where Wine's msi does not show it:
// MsiFamilyValues in test_msi_tables.cpp.)
TEST_P(InstallerTest, AdministratorsValuesSurviveRepairAndTheLastRemoval) {
    enum class When { BeforeInstall, ChangedAfter, DeletedAfter };
    struct Case {
        testkit::RowName name;
        When when;
    };
    const Case cases[] = {
        {"set_before_any_product", When::BeforeInstall},
        {"changed_after_the_install", When::ChangedAfter},
        {"deleted_after_the_install", When::DeletedAfter},
    };
    const Product& product = GetParam().first;
    const char adminDefault[] = "CSY";
    const char adminTitle[] = "Administrator's caption";
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        if (row.when == When::BeforeInstall) {
            ASSERT_EQ(defaultLanguage_.set(adminDefault), ERROR_SUCCESS);
            ASSERT_EQ(title_.set(adminTitle), ERROR_SUCCESS);
        }
        ASSERT_TRUE(endedWithZero(install(product, product.package)));
        const std::string installationKey = key(product);
        if (row.when == When::ChangedAfter) {
            ASSERT_EQ(machineText(contract::defaultLanguageValue), product.defaultLanguage);
            ASSERT_EQ(defaultLanguage_.set(adminDefault), ERROR_SUCCESS);
            ASSERT_EQ(title_.set(adminTitle), ERROR_SUCCESS);
        } else if (row.when == When::DeletedAfter) {
            ASSERT_EQ(machineText(contract::defaultLanguageValue), product.defaultLanguage);
            defaultLanguage_.remove();
            title_.remove();
        }
        const bool deleted = row.when == When::DeletedAfter;
        const std::string expectedDefault = deleted ? "(none)" : adminDefault;
        const std::string expectedTitle = deleted ? "(none)" : adminTitle;
        const std::vector<std::string> expectedNames =
            deleted
                ? std::vector<std::string>()
                : std::vector<std::string>{contract::titleValue, contract::defaultLanguageValue};

        ASSERT_TRUE(endedWithZero(repair(product)));
        if (deleted && !nsis()) {
            // Wine's msi reinstalls the family's components on a repair
            // although their key path, the note, is there (NeverOverwrite),
            // and so writes a deleted value back; Windows Installer does not
            // (MsiFamilyValues in test_msi_tables.cpp).  What it writes is
            // the value as noted, which the last removal takes away again.
            const std::string wroteBack = machineText(contract::defaultLanguageValue);
            EXPECT_TRUE(wroteBack == "(none)" || wroteBack == product.defaultLanguage) << wroteBack;
        } else {
            EXPECT_EQ(machineText(contract::defaultLanguageValue), expectedDefault)
                << "after the repair";
            EXPECT_EQ(machineText(contract::titleValue), expectedTitle) << "after the repair";
            EXPECT_EQ(familyValueNames(), expectedNames) << "after the repair";
        }

        const RunResult removed = uninstall(product);
        ASSERT_TRUE(endedWithZero(removed));
        expectNothingInstalled(product, installationKey);
        EXPECT_EQ(machineText(contract::defaultLanguageValue), expectedDefault);
        EXPECT_EQ(machineText(contract::titleValue), expectedTitle);
        EXPECT_EQ(familyValueNames(), expectedNames);
        expectNoNotes();
    }
}

// NSIS: the entry in Programs and Features shows the program's icon and the
// installation's size in KB.
TEST_P(NsisInstallerTest, UninstallEntryHasIconAndSize) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    ASSERT_TRUE(endedWithZero(install(product, product.package)));
    const std::string entry = std::string(uninstallKey) + product.name;
    EXPECT_EQ(machineText(entry, "DisplayIcon"), folder(product) + "langselect.exe");

    ULONGLONG bytes = 0;
    for (const char* file : {"langselect.exe", "uninstall.exe"})
        bytes += testkit::readFile(folder(product) + file).size();
    for (const char* extension : packExtensions)
        bytes += testkit::readFile(folder(product) + stem + "." + extension).size();
    LngKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_QUERY_VALUE, key.put()),
              ERROR_SUCCESS);
    DWORD size = 0;
    DWORD type = 0;
    DWORD length = sizeof size;
    ASSERT_EQ(RegQueryValueExA(key.get(), "EstimatedSize", nullptr, &type,
                               reinterpret_cast<BYTE*>(&size), &length),
              ERROR_SUCCESS)
        << "no EstimatedSize";
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // The files' sizes in KB, within the rounding of each file and the guide
    // file's key.
    EXPECT_GE(size, bytes / 1024 - 1) << bytes << " bytes installed";
    EXPECT_LE(size, bytes / 1024 + 8) << bytes << " bytes installed";
}

// NSIS without administrator rights (Wine has no such account: the
// installer here is the first product's, built with a UserInfo plug-in that
// reports a standard user): it refuses in its own words, with
// ERROR_ELEVATION_REQUIRED (740), and puts down nothing; unattended, it
// refuses the same way without a window.
TEST_P(NsisInstallerTest, StandardUserIsRefusedPlainly) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const std::string installer = packagePath("lstest-install-standard-user.exe");
    const DWORD elevationRequired = 740;

    std::string box;
    const RunResult shown =
        testkit::run(installer, quoted(installer), [&box](const testkit::SeenWindow& seen) {
            box = testkit::readErrorBox(seen.window).text;
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    ASSERT_TRUE(shown.exited) << shown.problem;
    EXPECT_EQ(shown.exitCode, elevationRequired);
    ASSERT_EQ(shown.windows.size(), 1u);
    EXPECT_EQ(box, std::string("Installing ") + product.name +
                       " needs administrator rights: run it as an administrator.");

    const RunResult quiet = runInstaller(quoted(installer) + " /S", product);
    ASSERT_TRUE(quiet.exited) << quiet.problem;
    EXPECT_EQ(quiet.exitCode, elevationRequired);

    EXPECT_FALSE(fileExists(folder(product))) << folder(product);
    EXPECT_TRUE(registeredVersions(product).empty());
    EXPECT_EQ(machineText(productsKey, product.name), "(none)");
    EXPECT_EQ(machineText(contract::defaultLanguageValue), "(none)");
}

// NSIS: an entry under the family's products whose folder no longer holds
// the program (the folder was deleted by hand, or emptied) records no
// installed version: the install goes where it is told (its default folder,
// or /D=), not into the entry's folder, and the entry then names the folder
// installed into.
TEST_P(NsisInstallerTest, StaleEntryDoesNotDecideTheFolder) {
    struct Case {
        testkit::RowName name;
        bool toldAnother; // /D= names another folder
    };
    const Case cases[] = {
        {"default_folder", false},
        {"folder_given", true},
    };
    const Product& product = GetParam().first;
    const std::string stale = programFiles_ + "Langselect Stale\\";
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        testkit::removeTree(stale);
        testkit::removeTree(elsewhere());
        ASSERT_TRUE(testkit::makeFolder(stale));
        ASSERT_TRUE(testkit::writeFile(stale + "notes.txt", "left behind"));
        LngKey entries;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, productsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, entries.put(), nullptr),
                  ERROR_SUCCESS);
        const std::string staleFolder = stale.substr(0, stale.size() - 1);
        ASSERT_EQ(RegSetValueExA(entries.get(), product.name, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(staleFolder.c_str()),
                                 static_cast<DWORD>(staleFolder.size() + 1)),
                  ERROR_SUCCESS);

        const std::string target = row.toldAnother ? elsewhere() : folder(product);
        const RunResult installed = row.toldAnother ? installInto(product, product.package, target)
                                                    : install(product, product.package);
        ASSERT_TRUE(endedQuietlyWithZero(installed));
        EXPECT_TRUE(fileExists(target + "langselect.exe")) << "not installed into " << target;
        EXPECT_FALSE(fileExists(stale + "langselect.exe")) << "installed into " << stale;
        EXPECT_FALSE(fileExists(stale + stem + ".lng")) << "a guide file in " << stale;
        EXPECT_EQ(testkit::withBackslash(machineText(productsKey, product.name)), target);
        EXPECT_EQ(testkit::readFile(stale + "notes.txt"), "left behind");
        if (row.toldAnother) {
            const std::string key = testkit::keyOf(testkit::readFile(target + stem + ".lng"));
            if (!key.empty())
                keys_.push_back(key);
            ASSERT_TRUE(
                endedWithZero(runInstaller(quoted(target + "uninstall.exe") + " /S", product)));
        }
        testkit::removeTree(stale);
    }
}

// NSIS's uninstaller run by a standard user (the standard user's build,
// installed by an administrator: its UserInfo plug-in says what
// LANGSELECT_TEST_ACCOUNT_TYPE says) refuses before it removes anything, in
// its own words and with ERROR_ELEVATION_REQUIRED (740), rather than failing
// on the first value or file it cannot remove: the product stays whole, and
// an administrator's uninstall later removes it.  Run in place (_?=), so
// that its own exit code is the one seen.
TEST_P(NsisInstallerTest, StandardUserUninstallIsRefusedPlainly) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const DWORD elevationRequired = 740;
    struct AccountType {
        explicit AccountType(const char* type) {
            SetEnvironmentVariableA("LANGSELECT_TEST_ACCOUNT_TYPE", type);
        }
        ~AccountType() { SetEnvironmentVariableA("LANGSELECT_TEST_ACCOUNT_TYPE", nullptr); }
    };
    {
        const AccountType administrator("Admin");
        ASSERT_TRUE(endedWithZero(install(product, "lstest-install-standard-user.exe")));
    }
    const std::string installationKey = key(product);
    ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
    const std::string uninstaller = folder(product) + "uninstall.exe";
    const std::string inPlace = " _?=" + folder(product).substr(0, folder(product).size() - 1);

    const AccountType standardUser("User");
    const RunResult quiet = runInstaller(quoted(uninstaller) + " /S" + inPlace, product);
    ASSERT_TRUE(quiet.exited) << quiet.problem;
    EXPECT_EQ(quiet.exitCode, elevationRequired);

    std::string box;
    const RunResult shown = testkit::run(
        uninstaller, quoted(uninstaller) + inPlace, [&box](const testkit::SeenWindow& seen) {
            box = testkit::readErrorBox(seen.window).text;
            return testkit::pressButton(seen.window, contract::okButtonId);
        });
    ASSERT_TRUE(shown.exited) << shown.problem;
    EXPECT_EQ(shown.exitCode, elevationRequired);
    ASSERT_EQ(shown.windows.size(), 1u);
    EXPECT_EQ(box, std::string("Removing ") + product.name +
                       " needs administrator rights: run it as an administrator.");

    expectInstalled(product);
    EXPECT_TRUE(fileExists(uninstaller));
    EXPECT_EQ(testkit::readFile(guidePath(product)), installationKey);
    EXPECT_EQ(registeredVersions(product), std::vector<std::string>{"1.0.0"});
    EXPECT_EQ(testkit::withBackslash(machineText(productsKey, product.name)), folder(product));
    EXPECT_EQ(machineText(contract::defaultLanguageValue), product.defaultLanguage);
    EXPECT_EQ(machineText(contract::titleValue), product.caption);
    EXPECT_EQ(testkit::userValue(installationKey).text(), product.defaultLanguage);

    const AccountType administrator("Admin");
    EXPECT_TRUE(endedWithZero(uninstall(product)));
    expectNothingInstalled(product, installationKey);
}

// MSI: an upgrade over a guide file that holds no key by the program's rule
// though it is long (a write cut after a NUL came first, or an editor saved
// it as UTF-16) gives the installation a key, so that a user without
// administrator rights can store a choice.
using MsiInstallerTest = InstallerTest;
TEST_P(MsiInstallerTest, UpgradeOverKeylessGuideFileGivesItAKey) {
    struct Case {
        testkit::RowName name;
        std::string (*damage)(const std::string& key);
    };
    const Case cases[] = {
        {"nul_then_the_rest_of_a_key",
         [](const std::string& key) {
             std::string cut(1, '\0');
             return cut.append(key, 1, std::string::npos);
         }},
        {"utf16_with_byte_order_mark",
         [](const std::string& key) {
             std::string wide("\xFF\xFE", 2);
             for (char c : key)
                 wide.append(1, c).append(1, '\0');
             return wide;
         }},
    };
    const Product& product = GetParam().first;
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        ASSERT_TRUE(endedWithZero(install(product, product.package)));
        const std::string installationKey = key(product);
        ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
        const std::string damaged = row.damage(installationKey);
        ASSERT_TRUE(testkit::writeFile(guidePath(product), damaged));
        ASSERT_EQ(testkit::keyOf(damaged), "");

        const RunResult upgraded = install(product, product.nextPackage);
        ASSERT_TRUE(endedQuietlyWithZero(upgraded));
        const std::string newKey = key(product);
        EXPECT_TRUE(testkit::isRegistryGuid(newKey))
            << "guide file holds \"" << testkit::readFile(guidePath(product)) << "\"";
        const RunResult chosen = runProgram(product, "/res:csy");
        ASSERT_TRUE(endedWithZero(chosen));
        EXPECT_EQ(testkit::userValue(newKey).text(), "CSY");
    }
}

// MSI: a per-user install (ALLUSERS="") is refused before anything is put
// down, in the package's own words (msiexec exits with 1603): an upgrade
// would find its folder but not the product (MsiTables.InstallsForAllUsersOnly).
TEST_P(MsiInstallerTest, PerUserInstallIsRefused) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    const RunResult installed = runInstaller(
        "msiexec /i " + quoted(packagePath(product.package)) + " ALLUSERS=\"\" /qn", product);
    ASSERT_TRUE(installed.exited) << installed.problem;
    EXPECT_EQ(installed.exitCode, 1603u) << installed.problem;
    EXPECT_FALSE(fileExists(folder(product) + "langselect.exe"));
    EXPECT_TRUE(registeredVersions(product).empty());
    EXPECT_EQ(machineText(productsKey, product.name), "(none)");
    EXPECT_EQ(machineText(contract::defaultLanguageValue), "(none)");
}

// A per-user value under the family's key, named by wide characters: the
// NSIS uninstaller names the value it removes with the guide file's bytes,
// each one a character of its own (0x80 is U+0080), so a value of that name
// is what a reading of too many bytes would remove.
bool setUserValueNamed(const std::wstring& name, const char* text) {
    LngKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, testkit::widen(contract::settingsKey).c_str(), 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(lstrlenA(text) + 1)) == ERROR_SUCCESS;
}

bool userValueNamedExists(const std::wstring& name) {
    LngKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, testkit::widen(contract::settingsKey).c_str(), 0,
                      KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

void deleteUserValueNamed(const std::wstring& name) {
    LngKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, testkit::widen(contract::settingsKey).c_str(), 0,
                      KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), name.c_str());
}

// The first `length` bytes of `bytes`, each byte the character of its value.
std::wstring byteNamed(const std::string& bytes, size_t length) {
    std::wstring name;
    for (size_t i = 0; i < length && i < bytes.size(); ++i)
        name += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return name;
}

// How a name is shown in a failure: printable bytes as they are, the others
// as \xNN.
std::string shown(const std::wstring& name) {
    std::string text;
    for (wchar_t c : name) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char code[8];
            wsprintfA(code, "\\x%02X", static_cast<unsigned>(c));
            text += code;
        }
    }
    return text + " (" + std::to_string(name.size()) + " characters)";
}

// NSIS reads the guide file itself, twice, by the program's rule: at most
// 255 bytes, the key ending at the first byte below 0x20 or at 0x80 and
// above, and at least 10 characters.  The installer runs the key step only
// where the file holds no key by that rule (a key there is left as it is);
// the uninstaller removes the uninstalling user's value named by the key,
// and no other.  Each row installs over a guide file of its bytes (a folder
// an earlier installation left), then, with those bytes put back, plants the
// value the key names and values named by every other reading of 9 bytes or
// more, and uninstalls.
TEST_P(NsisInstallerTest, InstallAndUninstallReadTheKeyByTheProgramsRule) {
    struct Case {
        testkit::RowName name;
        std::string content;
        std::string key; // the key the program reads; empty: none
    };
    const std::string twoHundredFiftyFive(255, 'K');
    const Case cases[] = {
        {"shortest_key_ten_characters", "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"nine_characters_no_key", "ABCDEFGHI", ""},
        {"ended_by_0x80_after_ten", "ABCDEFGHIJ\x80XYZ", "ABCDEFGHIJ"},
        {"ended_by_0x80_after_nine", "ABCDEFGHI\x80XYZ", ""},
        {"ended_by_0xFF_after_nine", "ABCDEFGHI\xFFXYZ", ""},
        {"0x7F_is_part_of_it", "ABCDEFGHI\x7F", "ABCDEFGHI\x7F"},
        {"ended_by_0x1F_after_nine", "ABCDEFGHI\x1FXYZ", ""},
        {"blank_is_part_of_it_cr_lf_ends_it", "ABCD EFGHIJ\r\n", "ABCD EFGHIJ"},
        {"guid_then_cr_lf", "{6B29FC40-CA47-1067-B31D-00DD010662DA}\r\n",
         "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
        {"nul_after_nine", std::string("ABCDEFGHI\0XYZ", 13), ""},
        {"only_255_bytes_read", twoHundredFiftyFive + "LMNOP", twoHundredFiftyFive},
    };
    const Product& product = GetParam().first;
    for (const Case& row : cases) {
        const testkit::RowScope scope(freshMachineRow(row.name, product), row.name.place);
        ASSERT_TRUE(testkit::makeFolder(folder(product)));
        ASSERT_TRUE(testkit::writeFile(guidePath(product), row.content));

        const RunResult installed = install(product, product.package);
        ASSERT_TRUE(endedQuietlyWithZero(installed));
        const std::string after = testkit::readFile(guidePath(product));
        if (!row.key.empty()) {
            EXPECT_EQ(after, row.content) << "the key step ran over a guide file with a key";
        } else {
            EXPECT_TRUE(testkit::isRegistryGuid(after))
                << "the key step did not run over a guide file with no key: it holds \"" << after
                << "\"";
            keys_.push_back(after);
        }

        ASSERT_TRUE(testkit::writeFile(guidePath(product), row.content));
        const std::wstring keyName = testkit::widen(row.key);
        std::vector<std::wstring> others;
        for (size_t length = 9; length <= row.content.size() && length <= 256; ++length) {
            const std::wstring name = byteNamed(row.content, length);
            // (A name cannot hold a NUL: none is named by the bytes past one.)
            if (name != keyName && name.find(L'\0') == std::wstring::npos)
                others.push_back(name);
        }
        if (!row.key.empty()) {
            ASSERT_TRUE(setUserValueNamed(keyName, "FRA"));
        }
        for (const std::wstring& name : others)
            ASSERT_TRUE(setUserValueNamed(name, "CSY")) << shown(name);

        const RunResult removed = uninstall(product);
        ASSERT_TRUE(endedWithZero(removed));
        if (!row.key.empty()) {
            EXPECT_FALSE(userValueNamedExists(keyName))
                << "the value named by the key " << shown(keyName) << " stays";
        }
        for (const std::wstring& name : others) {
            EXPECT_TRUE(userValueNamedExists(name)) << "removed the value " << shown(name);
            deleteUserValueNamed(name);
        }
        deleteUserValueNamed(keyName);
    }
}

// The uninstaller removes what the installer put down and nothing else: a
// user's file, a pack copied in by hand, a copy of the guide file or of the
// program, and a folder of the user's stay, and so does the installation
// folder that holds them.
TEST_P(NsisInstallerTest, UninstallLeavesWhatItDidNotInstall) {
    const testkit::RowScope scope(GetParam());
    const Product& product = GetParam().first;
    ASSERT_TRUE(endedWithZero(install(product, product.package)));
    const std::string installationKey = key(product);
    ASSERT_TRUE(testkit::isRegistryGuid(installationKey));
    const std::string here = folder(product);
    struct Kept {
        std::string name;
        std::string bytes;
    };
    const std::vector<Kept> kept = {
        {"notes.txt", "a user's notes"},
        {std::string(stem) + ".ITA", testkit::readFile(here + stem + ".DEU")},
        {std::string(stem) + " - Copy.lng", installationKey},
        {std::string(stem) + ".lng.bak", installationKey},
        {"langselect - Copy.exe", testkit::readFile(here + "langselect.exe")},
        {"backup\\" + std::string(stem) + ".lng", installationKey},
    };
    ASSERT_TRUE(testkit::makeFolder(here + "backup"));
    for (const Kept& file : kept)
        ASSERT_TRUE(testkit::writeFile(here + file.name, file.bytes)) << file.name;

    const RunResult removed = uninstall(product);
    ASSERT_TRUE(endedWithZero(removed));
    for (const Kept& file : kept) {
        EXPECT_EQ(testkit::readFile(here + file.name), file.bytes) << file.name << " did not stay";
    }
    for (const char* file : {"langselect.exe", "uninstall.exe"})
        EXPECT_FALSE(fileExists(here + file)) << file << " stays";
    EXPECT_FALSE(fileExists(guidePath(product))) << "the guide file stays";
    for (const char* extension : packExtensions)
        EXPECT_FALSE(fileExists(here + stem + "." + extension)) << extension << " stays";
    EXPECT_TRUE(registeredVersions(product).empty());
    EXPECT_EQ(testkit::userValue(installationKey).text(), "(none)");
}

INSTANTIATE_TEST_SUITE_P(InstallerKinds, InstallerTest, testing::ValuesIn(installerKinds),
                         testkit::NameRows());
INSTANTIATE_TEST_SUITE_P(InstallerKinds, NsisInstallerTest, testing::Values(installerKinds[0]),
                         testkit::NameRows());
INSTANTIATE_TEST_SUITE_P(InstallerKinds, MsiInstallerTest, testing::Values(installerKinds[1]),
                         testkit::NameRows());

} // namespace

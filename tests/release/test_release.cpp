// The shipped program's header and its signed copy.  The header must keep
// what the loader hardens a process with: data execution prevention, address
// randomisation with high-entropy addresses, which needs the relocation table,
// and the terminal-server flag that spares it the compatibility shims of
// remote sessions.  The signed copy made by scripts/release.sh
// (tests/release/release-test.sh sign) must still run a first run, and the
// signed NSIS example installer of that release must put down the signed
// program and a signed uninstaller.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_job.h"
#include "testkit_pe.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Hardening, HeaderKeepsTheLoadersProtections) {
    const std::string program = testkit::builtProgramPath();
    const testkit::PeImage headers = testkit::readPeImage(program);
    ASSERT_EQ(headers.problem, "");
    struct Flag {
        WORD bit;
        const char* name;
    };
    const Flag flags[] = {
        {0x0100, "NX_COMPAT (data execution prevention)"},
        {0x0040, "DYNAMIC_BASE (address randomisation)"},
        {0x0020, "HIGH_ENTROPY_VA (64-bit address randomisation)"},
        {0x8000, "TERMINAL_SERVER_AWARE"},
    };
    const WORD characteristics = headers.nt.OptionalHeader.DllCharacteristics;
    for (const Flag& flag : flags)
        EXPECT_TRUE((characteristics & flag.bit) != 0)
            << program << ": DllCharacteristics 0x" << std::hex << characteristics << " lacks "
            << flag.name;
    // Randomisation moves the image only when it can be relocated.
    EXPECT_EQ(headers.nt.FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0)
        << program << ": the relocations are stripped";
    const IMAGE_DATA_DIRECTORY& relocations =
        headers.nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    EXPECT_NE(relocations.Size, 0u) << program << ": no base relocation table";
}

// A first run of the signed program (LANGSELECT_EXE names it): its
// installation gets a fresh key and the choice is stored, by option and
// through the dialog.
class SignedProgram : public ::testing::TestWithParam<testkit::Case> {};

TEST_P(SignedProgram, FirstRun) {
    const testkit::PeImage headers = testkit::readPeImage(testkit::builtProgramPath());
    ASSERT_EQ(headers.problem, "");
    ASSERT_NE(headers.nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size, 0u)
        << testkit::builtProgramPath() << " carries no signature: LANGSELECT_EXE must name "
        << "the signed copy";
    testkit::Installation installation;
    testkit::checkCase(GetParam(), installation);
}

std::function<void(testkit::Installation&)> firstRun(const char* files) {
    return [files](testkit::Installation& installation) { installation.guide("").files(files); };
}

testkit::Outcome dialogOnFirstRun() {
    testkit::Outcome outcome = testkit::dialogSelectingFirst();
    outcome.freshKey = true;
    return outcome;
}

const testkit::Case firstRuns[] = {
    {"signed_res_deu", firstRun("X.DEU=de X.CSY=cs"), " /res:deu", testkit::storesFresh("DEU")},
    {"signed_dialog", firstRun("X.DEU=de X.CSY=cs"), "", dialogOnFirstRun()},
};
INSTANTIATE_TEST_SUITE_P(FirstRuns, SignedProgram, ::testing::ValuesIn(firstRuns),
                         testkit::CaseName());

// A path relative to the working folder, made absolute.
std::string fullPath(const std::string& relative) {
    char path[MAX_PATH];
    const DWORD length = GetFullPathNameA(relative.c_str(), MAX_PATH, path, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(path) : relative;
}

// The signed NSIS example installer (LANGSELECT_SETUP names it), installed
// unattended into a folder of the build: the program it puts down is the
// release's signed program, and the uninstaller, made by makensis, carries a
// signature as well.  Both are copied to work\installed-copy, where
// release-test.sh installed verifies them; then the product is removed.
TEST(SignedSetup, InstallsTheSignedProgramAndASignedUninstaller) {
    const char* configured = std::getenv("LANGSELECT_SETUP");
    ASSERT_NE(configured, nullptr) << "LANGSELECT_SETUP must name the signed installer";
    const std::string setup = fullPath(configured);
    const std::string folder = fullPath("work\\installed") + "\\";
    const std::string copies = fullPath("work\\installed-copy") + "\\";
    testkit::removeTree(folder);
    testkit::removeTree(copies);
    ASSERT_TRUE(testkit::makeFolder(copies));
    const DWORD timeoutMs = 60000;

    const testkit::RunResult installed = testkit::runJob(
        "\"" + setup + "\" /S /D=" + folder.substr(0, folder.size() - 1), timeoutMs, folder);
    ASSERT_TRUE(installed.exited) << installed.problem;
    ASSERT_EQ(installed.exitCode, 0u) << installed.problem;
    EXPECT_TRUE(installed.windows.empty()) << installed.problem;
    // (Whether the uninstaller's signature is one is osslsigncode's to say:
    // one written from a signed installer would keep the installer's
    // certificate entry in its header even unsigned.)
    for (const char* file : {"langselect.exe", "uninstall.exe"}) {
        SCOPED_TRACE(file);
        const testkit::PeImage headers = testkit::readPeImage(folder + file);
        ASSERT_EQ(headers.problem, "");
        EXPECT_NE(headers.nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size, 0u)
            << folder << file << " carries no signature";
        EXPECT_TRUE(CopyFileA((folder + file).c_str(), (copies + file).c_str(), FALSE));
    }
    EXPECT_EQ(testkit::readFile(folder + "langselect.exe"),
              testkit::readFile(fullPath("work\\signed\\bin\\langselect.exe")))
        << "the installed program is not the signed one";

    const testkit::RunResult removed =
        testkit::runJob("\"" + folder + "uninstall.exe\" /S", timeoutMs, folder);
    ASSERT_TRUE(removed.exited) << removed.problem;
    EXPECT_EQ(removed.exitCode, 0u) << removed.problem;
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << folder << " stays";
}

} // namespace

// The shipped program's header and its signed copy.  The header must keep
// what the loader hardens a process with: data execution prevention, address
// randomisation with high-entropy addresses, which needs the relocation table,
// and the terminal-server flag that spares it the compatibility shims of
// remote sessions.  The signed copy made by scripts/release.sh
// (tests/release/release-test.sh sign) must still run a first run.
#include "testkit_cases.h"
#include "testkit_pe.h"

#include <gtest/gtest.h>
#include <windows.h>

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

} // namespace

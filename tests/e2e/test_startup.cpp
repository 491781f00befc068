// Start-up of langselect.exe from outside: the failures it shows, the
// options and the automatic choice (the command line, the machine-wide
// default language), the working folder, and an automatic store that fails.
// Suites named Shared... change the machine-wide values or the per-user key
// as a whole and run alone.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using testkit::operator<<;

using testkit::box;
using testkit::Case;
using testkit::dialogSelecting;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
using testkit::MachineValue;
using testkit::Outcome;
using testkit::quietFailure;
using testkit::stores;
using testkit::storesFresh;
using testkit::unkeyed;

using contract::noPackInstalled;
using contract::uniqueKeyFailed;

class Startup : public ::testing::TestWithParam<Case> {};

TEST_P(Startup, Runs) {
    Installation installation;
    testkit::checkCase(GetParam(), installation);
}

const Case failures[] = {
    {"no_guide", unkeyed("X.DEU=de"), "", box(uniqueKeyFailed)},
    {"no_guide_silent", unkeyed("X.DEU=de"), " /silent", quietFailure()},
    {"no_guide_res_upper_silent", unkeyed("X.DEU=de"), " /res:deu /SILENT", quietFailure()},
    {"no_pack", keyed("X.TXT=text Y.DEU=de X.NOV=nolang"), "", box(noPackInstalled)},
    {"no_pack_silent", keyed("X.TXT=text Y.DEU=de X.NOV=nolang"), " /silent", box(noPackInstalled)},
    {"empty_folder_res", keyed(""), " /res:deu", box(noPackInstalled)},
};
INSTANTIATE_TEST_SUITE_P(Failure, Startup, ::testing::ValuesIn(failures), testkit::NameRows());

// The stored choice before the run, after a fresh key.
std::function<void(Installation&)> storedBefore(const char* files, const char* stored) {
    return [files, stored](Installation& installation) {
        installation.key();
        installation.files(files).stored(stored);
    };
}

const char twoPacks[] = "X.DEU=de X.CSY=cs";

const Case choices[] = {
    {"res_deu", keyed(twoPacks), " /res:deu", stores("DEU")},
    {"res_keeps_file_case", keyed("X.Deu=de X.CSY=cs"), " /res:DEU", stores("Deu")},
    {"res_option_upper", keyed(twoPacks), " /RES:Csy", stores("CSY")},
    {"res_over_stored", storedBefore(twoPacks, "CSY"), " /res:deu", stores("DEU")},
    {"silent_mixed_case_one_pack", keyed("X.FRA=fr"), " /SiLeNt", stores("FRA")},
    {"silently_one_pack", keyed("X.FRA=fr"), " /silently", stores("FRA")},
    {"silent_res_unmatched_one_pack", keyed("X.DEU=de"), " /silent /res:xyz", stores("DEU")},
    {"res_value_de_silent", keyed("X.DEU=de"), " /res:de/silent", stores("DEU")},
    {"res_unmatched_one_pack", keyed("X.DEU=de"), " /res:xyz", dialogSelectingFirst()},
    {"res_unmatched_two_packs", keyed(twoPacks), " /res:xyz", dialogSelectingFirst()},
    {"res_at_end", keyed(twoPacks), " /res:", dialogSelectingFirst()},
    {"res_then_blank", keyed(twoPacks), " /res: deu", dialogSelectingFirst()},
    {"res_quoted", keyed(twoPacks), " \"/res:deu\"", dialogSelectingFirst()}, // value deu"
    {"first_res_counts", keyed(twoPacks), " /res:csy /res:deu", stores("CSY")},
    {"stored_no_options", storedBefore(twoPacks, "DEU"), "", dialogSelecting("DEU")},
    // The program's own name is never searched for options.
    {"option_inside_name", keyed(twoPacks), "\"{exe}\"/res:deu", dialogSelectingFirst()},
    {"no_program_name", keyed("X.DEU=de"), "/silent", dialogSelectingFirst()},
    {"option_inside_path", keyed(twoPacks), "\"C:\\a /res:deu\\langselect.exe\" /res:csy",
     stores("CSY")},
};
INSTANTIATE_TEST_SUITE_P(Choice, Startup, ::testing::ValuesIn(choices), testkit::NameRows());

// The root of a drive other than the one `path` is on; empty when there is
// none (under Wine, Z: maps the Unix root).
std::string otherDriveRoot(const std::string& path) {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'C'; --letter) {
        const std::string root = std::string(1, letter) + ":\\";
        const bool same =
            !path.empty() && std::toupper(static_cast<unsigned char>(path[0])) == letter;
        if ((drives & (1u << (letter - 'A'))) == 0 || same)
            continue;
        const DWORD attributes = GetFileAttributesA(root.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return root;
    }
    return std::string();
}

// The program started with its working folder on another drive: it finds its
// installation from its own path, never from the working folder.
std::function<void(Installation&)> elsewhere(const char* files, bool withKey = true) {
    return [files, withKey](Installation& installation) {
        if (withKey)
            installation.key();
        installation.files(files).workIn(otherDriveRoot(installation.folderPath()));
    };
}

const Case workingFolders[] = {
    {"other_drive_res", elsewhere(twoPacks), " /res:csy", stores("CSY")},
    {"other_drive_dialog", elsewhere(twoPacks), "",
     dialogSelectingFirst().listing({0x0407, 0x0405})},
    {"other_drive_no_guide", elsewhere("X.DEU=de", false), "", box(uniqueKeyFailed)},
};
INSTANTIATE_TEST_SUITE_P(WorkingFolder, Startup, ::testing::ValuesIn(workingFolders),
                         testkit::NameRows());

// The machine-wide default language ("deflanguage") and /silent.
struct DefaultCase {
    testkit::RowName name;
    const char* deflanguage; // nullptr: no value
    const char* files;
    const char* tail;
    Outcome outcome;
};

const DefaultCase defaults[] = {
    {"silent_takes_default", "csy", twoPacks, " /silent", stores("CSY")},
    {"default_keeps_file_case", "CSY", "X.DEU=de X.csy=cs", " /silent", stores("csy")},
    {"res_before_default", "csy", twoPacks, " /res:deu", stores("DEU")},
    {"default_not_read_with_res", "csy", twoPacks, " /silent /res:xyz", dialogSelectingFirst()},
    {"default_not_read_without_options", "csy", twoPacks, "", dialogSelectingFirst()},
    {"default_unmatched_two_packs", "ita", twoPacks, " /silent", dialogSelectingFirst()},
    {"default_unmatched_one_pack", "ita", "X.DEU=de", " /silent", stores("DEU")},
    {"default_missing_two_packs", nullptr, twoPacks, " /silent", dialogSelectingFirst()},
};

class SharedDefaultLanguage : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(SharedDefaultLanguage, Runs) {
    const DefaultCase& row = GetParam();
    const testkit::RowScope scope(row);
    MachineValue value(contract::defaultLanguageValue);
    if (row.deflanguage != nullptr)
        ASSERT_EQ(value.set(row.deflanguage), ERROR_SUCCESS) << "cannot set deflanguage";
    else
        value.remove();
    Installation installation;
    testkit::checkCase({row.name, keyed(row.files), row.tail, row.outcome}, installation);
}

INSTANTIATE_TEST_SUITE_P(Deflanguage, SharedDefaultLanguage, ::testing::ValuesIn(defaults),
                         testkit::NameRows());

// The vendor key made volatile: the program's store of its choice fails.
struct FailedStore {
    testkit::RowName name;
    const char* tail;
};

const FailedStore failedStores[] = {
    {"store_fails_silent", " /silent"},
    // The automatic store fails first, then the fallback's.
    {"store_fails_silent_res_deu", " /silent /res:deu"},
};

class SharedWriteFailure : public ::testing::TestWithParam<FailedStore> {};

TEST_P(SharedWriteFailure, SilentSinglePackShowsCode6) {
    const testkit::RowScope scope(GetParam());
    Installation installation;
    const std::string key = installation.key();
    installation.files("X.DEU=de");
    testkit::VolatileVendorKey volatileKey;
    ASSERT_TRUE(volatileKey.ok()) << "cannot make the vendor key volatile";
    int boxes = 0;
    const testkit::RunResult result = testkit::run(
        installation, std::string("\"{exe}\"") + GetParam().tail,
        testkit::acceptErrorBox(contract::writeExtensionFailed, installation.program(), &boxes));
    volatileKey.restore();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.exitCode, contract::exitFailure);
    EXPECT_TRUE(testkit::nothingStored(key));
}

INSTANTIATE_TEST_SUITE_P(CommandTail, SharedWriteFailure, ::testing::ValuesIn(failedStores),
                         testkit::NameRows());

} // namespace

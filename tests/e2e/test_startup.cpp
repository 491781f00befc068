// Start-up of langselect.exe from outside: the failures it shows, the
// automatic choice (the command line, the machine-wide default language), the
// guide file's key, and an automatic store that fails.  Suites named Shared…
// change the machine-wide values or the per-user key as a whole, and CTest
// runs them alone.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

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
    {"guide_is_folder", unkeyed("X.lng=folder X.DEU=de"), "", box(uniqueKeyFailed)},
    {"guide_is_folder_silent", unkeyed("X.lng=folder X.DEU=de"), " /Silent", quietFailure()},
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

// A guide file of `content`; "%KEY%" in it stands for a fresh GUID.
std::function<void(Installation&)> guide(std::string content) {
    return [content](Installation& installation) {
        std::string bytes = content;
        const size_t at = bytes.find("%KEY%");
        if (at != std::string::npos)
            bytes.replace(at, 5, testkit::freshGuid());
        installation.guide(bytes).files("X.DEU=de");
    };
}

const Case guides[] = {
    {"guide_empty", guide(""), " /res:deu", storesFresh("DEU")},
    {"guide_key_crlf", guide("%KEY%\r\n"), " /res:deu", stores("DEU")},
    // A blank and more text on the first line stay part of the key.
    {"guide_key_blank_more", guide("%KEY% and more\r\nnext line"), " /res:deu", stores("DEU")},
    {"guide_nine_characters", guide("short key"), " /res:deu", storesFresh("DEU")},
    {"guide_utf8_bom", guide("\xEF\xBB\xBF%KEY%"), " /res:deu", storesFresh("DEU")},
    {"guide_utf16_no_bom", guide(std::string("{\0A\0B\0C\0D\0E\0F\0G\0H\0I\0J\0", 22)), " /res:deu",
     storesFresh("DEU")},
    // The key is the first 255 bytes: their own in every copy of this test.
    {"guide_300_bytes", guide("%KEY%" + std::string(262, 'k')), " /res:deu", stores("DEU")},
};
INSTANTIATE_TEST_SUITE_P(Guide, Startup, ::testing::ValuesIn(guides), testkit::NameRows());

// Copies of the guide file beside it, named as Explorer and sync tools name
// them, each sorting before the guide file: the installation is the one
// whose stem has packs.  The copy holds the guide file's bytes.
std::function<void(Installation&)> copiedGuide(const char* copyName, bool keyedGuide,
                                               const char* files = "X.DEU=de X.FRA=fr") {
    return [=](Installation& installation) {
        if (keyedGuide) {
            installation.key();
            installation.stored("DEU");
        } else {
            installation.guide("");
        }
        installation.files(files).file(copyName, installation.readGuide());
        const std::vector<std::string> order = installation.searchOrder("*.lng");
        if (order.empty() || order[0] != copyName)
            ADD_FAILURE() << "cannot test: \"" << copyName
                          << "\" is not the directory search's first *.lng here";
    };
}

// Another file of the guide file's extension, holding a key of its own,
// beside the keyed guide file (the choice DEU stored for it) and its packs.
std::function<void(Installation&)> otherGuide(const char* name) {
    return [=](Installation& installation) {
        installation.key();
        installation.stored("DEU");
        // ".DEU" would be a pack of a stem "".
        installation.files("X.DEU=de X.FRA=fr .DEU=de").file(name, testkit::freshGuid());
        const std::vector<std::string> order = installation.searchOrder("*.lng");
        if (order.empty() || order[0] != name)
            ADD_FAILURE() << "cannot test: \"" << name
                          << "\" is not the directory search's first *.lng here";
    };
}

void onlyNamedLng(Installation& installation) {
    installation.files(".DEU=de").file(".lng", testkit::freshGuid());
}

const Case guideCopies[] = {
    {"explorer_copy_dialog", copiedGuide("X - Copy.lng", true), "", dialogSelecting("DEU")},
    {"explorer_copy_res", copiedGuide("X - Copy.lng", true), " /res:fra", stores("FRA")},
    {"copy_of_silent_res", copiedGuide("Copy of X.lng", true), " /silent /res:fra", stores("FRA")},
    {"conflicted_copy_dialog", copiedGuide("X (conflicted copy).lng", true), "",
     dialogSelecting("DEU")},
    {"machine_copy_first_run", copiedGuide("X-DESKTOP-4F2.lng", false), " /res:fra",
     storesFresh("FRA")},
    // A file named only ".lng" has no stem: it is no guide file, whatever it holds.
    {"file_named_only_lng", otherGuide(".lng"), " /res:fra", stores("FRA")},
    {"file_named_only_lng_dialog", otherGuide(".lng"), "", dialogSelecting("DEU")},
    {"file_named_only_lng_alone", onlyNamedLng, " /res:deu", box(uniqueKeyFailed)},
    // No stem has packs: the first guide file, as with one.
    {"no_stem_has_packs", copiedGuide("Copy of X.lng", true, "Y.DEU=de"), " /res:deu",
     box(noPackInstalled)},
};
INSTANTIATE_TEST_SUITE_P(GuideCopies, Startup, ::testing::ValuesIn(guideCopies),
                         testkit::NameRows());

TEST(GuideFile, TwoInstallationsKeepSeparateChoices) {
    Installation first;
    Installation second;
    const std::string firstKey = first.key();
    const std::string secondKey = second.key();
    first.files(twoPacks);
    second.files(twoPacks);
    EXPECT_TRUE(testkit::run(first, "\"{exe}\" /res:deu").windows.empty());
    EXPECT_TRUE(testkit::run(second, "\"{exe}\" /res:csy").windows.empty());
    EXPECT_TRUE(testkit::storedExactly(firstKey, "DEU"));
    EXPECT_TRUE(testkit::storedExactly(secondKey, "CSY"));
}

// The machine-wide default language ("deflanguage") and /silent.
struct DefaultCase {
    testkit::RowName name;
    const char* deflanguage; // nullptr: no value
    const char* files;
    const char* tail;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const DefaultCase& row) {
    return out << row.name;
}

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

TEST(SharedWriteFailure, FailedAutomaticStoreOpensDialogWhoseStoreFailsToo) {
    Installation installation;
    const std::string key = installation.key();
    installation.files(twoPacks);
    testkit::VolatileVendorKey volatileKey;
    ASSERT_TRUE(volatileKey.ok()) << "cannot make the vendor key volatile";
    const std::string first = testkit::sortedNames({0x0407, 0x0405})[0];
    int boxes = 0;
    const testkit::RunResult result = testkit::run(
        installation, "\"{exe}\" /res:deu",
        testkit::failedStoreFromDialog(
            contract::writeExtensionFailed, installation.program(), &boxes,
            [](HWND dialog) { return testkit::pressButton(dialog, contract::okButtonId); },
            [&](HWND dialog) {
                volatileKey.restore();
                return testkit::pressButton(dialog, contract::okButtonId);
            }));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(key, installation.extensionNamed(first)));
}

} // namespace

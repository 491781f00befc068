// Start-up of langselect.exe from outside: the failures it shows, the
// automatic choice, the command line and the guide file's key.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

namespace {

using testkit::box;
using testkit::Case;
using testkit::dialogSelecting;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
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
INSTANTIATE_TEST_SUITE_P(Failure, Startup, ::testing::ValuesIn(failures), testkit::CaseName());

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
INSTANTIATE_TEST_SUITE_P(Choice, Startup, ::testing::ValuesIn(choices), testkit::CaseName());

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
    {"guide_300_bytes", guide(std::string(300, 'k')), " /res:deu", stores("DEU")}, // key: 255
};
INSTANTIATE_TEST_SUITE_P(Guide, Startup, ::testing::ValuesIn(guides), testkit::CaseName());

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

} // namespace

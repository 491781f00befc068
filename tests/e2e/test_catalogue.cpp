// Which files of an installation folder langselect.exe takes as packs, and in
// which order; files that are not packs (noise, the head of a pack, empty
// files) beside packs and alone; a folder of 5,000 files; and the paths: the
// program's own, the guide file's and a pack's at the limit of their
// buffers, and a folder part too long to split, where a lost folder would
// lead to the drive's root.  Every table row also checks that another
// installation's key and choice stay as they were.  Suites named Shared...
// run alone.
#include "testkit_cases.h"
#include "testkit_drive.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testkit::operator<<;

using testkit::box;
using testkit::Case;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
using testkit::stores;

using contract::noPackInstalled;
using contract::uniqueKeyFailed;

constexpr WORD german = 0x0407;
constexpr WORD french = 0x040C;
constexpr WORD chinese = 0x0404; // Chinese (Traditional): a long name
constexpr WORD unnamed = 0x7FFF; // no language: the platform gives no name

// A row on the long name or on the language without one proves nothing
// where the platform names that language otherwise: the long name must be
// longer than 8 bytes, the other empty.
std::function<void(Installation&)> needsName(WORD language,
                                             std::function<void(Installation&)> setup) {
    return [language, setup](Installation& installation) {
        const std::string name = testkit::languageName(language);
        if (language == chinese ? name.size() <= 8 : !name.empty())
            ADD_FAILURE() << "cannot test: the platform names language 0x" << std::hex << language
                          << " \"" << name << "\", "
                          << (language == chinese ? "8 bytes or shorter" : "not an empty name");
        setup(installation);
    };
}

class Catalogue : public ::testing::TestWithParam<Case> {
  protected:
    testkit::OtherInstallation other_;
};

TEST_P(Catalogue, Runs) {
    Installation installation;
    testkit::checkCase(GetParam(), installation);
    other_.expectUntouched();
}

const Case cases[] = {
    {"guide_upper_lng", keyed("X.DEU=de", "X.LNG"), " /silent", stores("DEU")},
    {"x_z_lng_never_a_pack", keyed("X.DEU=de X.z.lng=fr", "X.lng"), " /silent", stores("DEU")},
    {"x_z_upper_lng_never_a_pack", keyed("X.DEU=de X.z.LNG=fr", "X.lng"), " /silent",
     stores("DEU")},
    {"text_file", keyed("X.DEU=de X.TXT=text", "X.lng"), " /silent", stores("DEU")},
    {"no_translation", keyed("X.DEU=de X.NOV=nolang", "X.lng"), " /silent", stores("DEU")},
    {"short_translation", keyed("X.DEU=de X.SHT=short", "X.lng"), " /silent", stores("DEU")},
    {"folder", keyed("X.DEU=de X.CSY=folder", "X.lng"), " /silent", stores("DEU")},
    {"no_extension", keyed("X.DEU=de X=cs", "X.lng"), " /silent", stores("DEU")},
    {"other_stem", keyed("Y.DEU=de X.CSY=cs", "X.lng"), " /silent", stores("CSY")},
    {"longer_stem", keyed("X.DEU=de XY.CSY=cs", "X.lng"), " /silent", stores("DEU")},
    {"longer_stem_alone", keyed("XY.CSY=cs", "X.lng"), " /silent",
     testkit::box(contract::noPackInstalled)},
    {"long_language_name", needsName(chinese, keyed("X.DEU=de X.CHT=zh", "X.lng")), " /silent",
     dialogSelectingFirst().listing({german, chinese})},
    {"x_a_deu", keyed("X.a.DEU=fr X.CSY=cs", "X.lng"), " /res:deu", stores("DEU")},
    {"x_deu_bak", keyed("X.DEU.bak=de", "X.lng"), " /res:bak", stores("bak")},
    {"one_extension_both_kept", keyed("X.DEU=de X.a.deu=fr", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, french})},
    {"first_translation_pair", keyed("X.DEU=de X.TWO=pair", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, french})},
    // A language the platform has no name for is a pack all the same, listed
    // with an empty name.
    {"language_without_name", needsName(unnamed, keyed("X.DEU=de X.ZZZ=unnamed", "X.lng")),
     " /silent", dialogSelectingFirst().listing({german, unnamed})},
    {"language_without_name_res", needsName(unnamed, keyed("X.DEU=de X.ZZZ=unnamed", "X.lng")),
     " /res:zzz", stores("ZZZ")},
};
INSTANTIATE_TEST_SUITE_P(Files, Catalogue, ::testing::ValuesIn(cases), testkit::NameRows());

// A pack whose full path is one character too long for its buffer: cut, it
// would name another pack (S.DEUX as S.DEU).  It is passed over, and only
// S.DEU, whose path fills the buffer exactly, is a pack.  The program's path
// is 258 characters, its folder 244.
std::function<void(Installation&)> packPathAtTheLimit() {
    return [](Installation& installation) {
        const std::string stem(11, 'S');
        installation.nest(258).stem(stem);
        installation.key();
        installation.files(stem + ".DEU=fr " + stem + ".DEUX=de");
        const size_t length = installation.path(stem + ".DEUX").size();
        if (length != 260)
            ADD_FAILURE() << "cannot test: the long pack's path is " << length
                          << " characters, not 260";
    };
}

const Case pathLimits[] = {
    {"pack_path_of_260_passed_over", packPathAtTheLimit(), " /silent", stores("DEU")},
    {"pack_path_of_260_not_found", packPathAtTheLimit(), " /res:deux",
     dialogSelectingFirst().listing({french})},
};
INSTANTIATE_TEST_SUITE_P(PathLimits, Catalogue, ::testing::ValuesIn(pathLimits),
                         testkit::NameRows());

// X.DEU and X.a.deu: the same extension in two cases, so the stored text
// tells which pack was taken.
struct SameExtension {
    Installation installation;
    std::string key;
    std::vector<std::string> order; // the packs' extensions in search order

    SameExtension() {
        key = installation.key();
        installation.files("X.DEU=de X.a.deu=fr");
        for (const std::string& name : installation.searchOrder("X.*")) {
            if (name == "X.DEU" || name == "X.a.deu")
                order.push_back(name.substr(name.find_last_of('.') + 1));
        }
    }
};

TEST(CatalogueOrder, FirstFoundOfOneExtensionIsStored) {
    SameExtension packs;
    ASSERT_EQ(packs.order.size(), 2u);
    const testkit::RunResult result = testkit::run(packs.installation, "\"{exe}\" /res:DeU");
    EXPECT_TRUE(result.windows.empty());
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(testkit::storedExactly(packs.key, packs.order[0]))
        << "the first pack of the directory search is " << packs.order[0];
}

TEST(CatalogueOrder, LaterFoundOfTwoCurrentPacksIsSelected) {
    SameExtension packs;
    ASSERT_EQ(packs.order.size(), 2u);
    packs.installation.stored("deu"); // both packs are current
    const std::string later = testkit::languageName(packs.installation.languageOf(packs.order[1]));
    const testkit::RunResult result =
        testkit::run(packs.installation, "\"{exe}\"", testkit::acceptDialogWithOk([&](HWND dialog) {
                         const testkit::DialogView view = testkit::readDialog(dialog);
                         ASSERT_GE(view.selected, 0) << "nothing selected";
                         EXPECT_EQ(view.entries[static_cast<size_t>(view.selected)], later)
                             << "not the later current pack, " << packs.order[1];
                     }));
    EXPECT_EQ(result.windows.size(), 1u);
    EXPECT_TRUE(testkit::storedExactly(packs.key, packs.order[1]));
}

// The program at a path of `length` characters, a fresh key, and X.DEU;
// the stem has `stem` characters when not 0.
std::function<void(Installation&)> nested(size_t length, size_t stem = 0) {
    return [length, stem](Installation& i) {
        i.nest(length);
        if (stem != 0)
            i.stem(std::string(stem, 'S'));
        i.key();
        i.pack("DEU", "de");
    };
}

const Case oddFiles[] = {
    // Pack files.
    {"noise_beside_pack", keyed("X.DEU=noise X.CSY=cs"), " /silent", stores("CSY")},
    {"pack_head_beside_pack", keyed("X.DEU=head X.CSY=cs"), " /silent", stores("CSY")},
    {"noise_alone", keyed("X.DEU=noise"), "", box(noPackInstalled)},
    {"pack_head_alone_silent", keyed("X.DEU=head"), " /silent", box(noPackInstalled)},
    {"empty_file_alone", keyed("X.DEU=empty"), " /res:deu", box(noPackInstalled)},

    // The program's own path.
    {"program_path_259", nested(259), " /res:deu", stores("DEU")},
    {"program_path_260", nested(260), " /res:deu", box(uniqueKeyFailed)},
    {"program_path_300", nested(300), "", box(uniqueKeyFailed)},

    // Paths inside the installation folder: the program's own path fits, the
    // guide file's or a pack's does not (the folder is 226 characters).
    {"guide_path_259", nested(240, 29), " /res:deu", stores("DEU")},
    {"guide_path_260", nested(240, 30), " /res:deu", box(uniqueKeyFailed)},
    {"pack_path_260_beside_short",
     [](Installation& i) {
         i.nest(240);
         i.key();
         i.pack("DEU", "de").pack(std::string(32, 'E'), "cs");
     },
     " /silent", stores("DEU")},
};
INSTANTIATE_TEST_SUITE_P(OddFiles, Catalogue, ::testing::ValuesIn(oddFiles), testkit::NameRows());

TEST(CrowdedFolder, FiveThousandFilesThreePacks) {
    const testkit::OtherInstallation other;
    // 4,900 unrelated files, 97 X.Tnnn without version information, 3 packs.
    const Case row = {"crowded_folder",
                      [](Installation& i) {
                          i.key();
                          i.files("X.DEU=de X.CSY=cs X.FRA=fr");
                          char name[32];
                          for (int n = 0; n < 4900; ++n) {
                              std::snprintf(name, sizeof name, "data-%04d.bin", n);
                              i.file(name, "");
                          }
                          for (int n = 0; n < 97; ++n) {
                              std::snprintf(name, sizeof name, "X.T%03d", n);
                              i.file(name, "not a language pack");
                          }
                      },
                      " /res:fra", stores("FRA").within(10000)};
    Installation installation;
    testkit::checkCase(row, installation);
    other.expectUntouched();
}

// The program as `name` in nested folders inside the installation's, whose
// folder part (what follows the drive, up to and with the last backslash)
// is `folderPart` characters, with a key of its own and two packs.
struct DeepProgram {
    std::string program;
    std::string key;
};

DeepProgram deepProgram(Installation& installation, size_t folderPart, const std::string& name) {
    std::string folder = installation.folderPath();
    while (folder.size() - 2 < folderPart) {
        const size_t missing = folderPart - (folder.size() - 2);
        // Segments of up to 100 characters and their backslash, none shorter than 1.
        size_t segment = missing > 101 ? 101 : missing;
        if (missing - segment == 1)
            segment -= 2;
        folder += std::string(segment - 1, 'd') + "\\";
        EXPECT_TRUE(testkit::makeFolder(folder)) << folder;
    }
    DeepProgram deep;
    deep.program = folder + name;
    deep.key = testkit::freshGuid();
    EXPECT_EQ(folder.size() - 2, folderPart);
    EXPECT_TRUE(testkit::copyFile(installation.program(), deep.program) &&
                testkit::writeFile(folder + "X.lng", deep.key) &&
                testkit::copyFile(testkit::fixturePath("de"), folder + "X.DEU") &&
                testkit::copyFile(testkit::fixturePath("fr"), folder + "X.FRA"))
        << "cannot lay out " << folder;
    return deep;
}

// Runs the deep program with /res:deu: the box of `code` (0: none) and the
// exit code; gives what its own key holds afterwards.
std::string runDeep(const DeepProgram& deep, int code, DWORD exitCode) {
    int boxes = 0;
    const std::string line = "\"" + deep.program + "\" /res:deu";
    const testkit::RunResult result = testkit::run(
        deep.program, line,
        code != 0 ? testkit::acceptErrorBox(code, deep.program, &boxes) : testkit::WindowHandler());
    EXPECT_EQ(result.problem, "");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(boxes, code != 0 ? 1 : 0);
    EXPECT_EQ(result.exitCode, exitCode);
    const std::string stored = testkit::userValue(deep.key).text();
    testkit::deleteSettingsValue(HKEY_CURRENT_USER, deep.key);
    return stored;
}

// A guide file and a pack at the root of the drive, where a lost folder
// would lead: the program must never store there.
class RootInstallation {
  public:
    RootInstallation() {
        key_ = testkit::freshGuid();
        ok_ = testkit::writeFile(guide_, key_) &&
              testkit::copyFile(testkit::fixturePath("de"), pack_);
    }
    ~RootInstallation() {
        DeleteFileA(guide_.c_str());
        DeleteFileA(pack_.c_str());
        testkit::deleteSettingsValue(HKEY_CURRENT_USER, key_);
    }
    bool ok() const { return ok_; }
    const std::string& key() const { return key_; }

  private:
    std::string guide_ = "C:\\0field-root.lng";
    std::string pack_ = "C:\\0field-root.DEU";
    std::string key_;
    bool ok_ = false;
};

// A folder part for the deep program, and what its run with /res:deu gives
// while a guide file and a pack lie at the drive's root.
struct DeepRow {
    testkit::RowName name;
    size_t folderPart;
    const char* programName;
    size_t programLength; // the program's whole path
    int code;             // the error box's; 0: none
    DWORD exitCode;
    const char* stored; // what the deep program's own key holds afterwards
};

const DeepRow deepRows[] = {
    {"folder_part_of_256_fails", 256, "a", 259, contract::uniqueKeyFailed, contract::exitFailure,
     "(none)"},
    // 255 characters fit the split, but the guide file's path would not fit.
    {"folder_part_of_255_fails_too", 255, "ab", 259, contract::uniqueKeyFailed,
     contract::exitFailure, "(none)"},
    // The longest folder part whose guide file X.lng still fits in 259 characters.
    {"folder_part_of_252_works", 252, "ab", 256, 0, contract::exitSuccess, "DEU"},
};

class SharedDriveRoot : public ::testing::TestWithParam<DeepRow> {};

TEST_P(SharedDriveRoot, NeverStoresThere) {
    const DeepRow& row = GetParam();
    const testkit::RowScope scope(row);
    RootInstallation root;
    ASSERT_TRUE(root.ok()) << "cannot lay out the drive root's installation";
    Installation installation;
    const DeepProgram deep = deepProgram(installation, row.folderPart, row.programName);
    ASSERT_EQ(deep.program.size(), row.programLength) << deep.program;
    EXPECT_EQ(runDeep(deep, row.code, row.exitCode), row.stored);
    EXPECT_TRUE(testkit::nothingStored(root.key())) << "stored at the drive's root";
}

INSTANTIATE_TEST_SUITE_P(FolderParts, SharedDriveRoot, ::testing::ValuesIn(deepRows),
                         testkit::NameRows());

} // namespace

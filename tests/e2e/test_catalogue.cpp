// Which files of an installation folder langselect.exe takes as packs, and in
// which order.
#include "testkit_cases.h"

#include "contract.h"

#include <gtest/gtest.h>

namespace {

using testkit::Case;
using testkit::dialogSelectingFirst;
using testkit::Installation;
using testkit::keyed;
using testkit::stores;

constexpr WORD german = 0x0407;
constexpr WORD french = 0x040C;
constexpr WORD chinese = 0x0404; // Chinese (Traditional): a long name
constexpr WORD unnamed = 0x7FFF; // no language: the platform gives no name

// The long name must be long wherever the tests run, and the unnamed one
// empty, or their rows prove nothing.
TEST(CatalogueNames, FixtureNameIsLongerThanEightBytes) {
    EXPECT_GT(testkit::languageName(chinese).size(), 8u) << testkit::languageName(chinese);
}
TEST(CatalogueNames, FixtureWithoutNameHasNone) {
    EXPECT_EQ(testkit::languageName(unnamed), "");
}

class Catalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Catalogue, Runs) {
    Installation installation;
    testkit::checkCase(GetParam(), installation);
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
    {"long_language_name", keyed("X.DEU=de X.CHT=zh", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, chinese})},
    {"x_a_deu", keyed("X.a.DEU=fr X.CSY=cs", "X.lng"), " /res:deu", stores("DEU")},
    {"x_deu_bak", keyed("X.DEU.bak=de", "X.lng"), " /res:bak", stores("bak")},
    {"one_extension_both_kept", keyed("X.DEU=de X.a.deu=fr", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, french})},
    {"first_translation_pair", keyed("X.DEU=de X.TWO=pair", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, french})},
    // A language the platform has no name for is a pack all the same, listed
    // with an empty name.
    {"language_without_name", keyed("X.DEU=de X.ZZZ=unnamed", "X.lng"), " /silent",
     dialogSelectingFirst().listing({german, unnamed})},
    {"language_without_name_res", keyed("X.DEU=de X.ZZZ=unnamed", "X.lng"), " /res:zzz",
     stores("ZZZ")},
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

} // namespace

// The check that decides which files the platform's version functions may
// read, fed the fixture packs with one structure changed (pack_edits.h):
// whether it passes each and the language it finds.  Where a pack is to be
// listed, the platform's own version calls read the same language from it,
// and the program's reading of the file reads a few kilobytes, whatever the
// pack's size.
#include "pack_edits.h"
#include "testkit_drive.h"
#include "testkit_rows.h"

#include "lang_pack.h"
#include "lang_version_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

namespace {

using packedit::OddPack;

// The pieces the check asks for, counted.
struct Bytes {
    const std::string& file;
    uint64_t read = 0;
};

bool readBytes(void* context, uint64_t offset, void* out, uint32_t size) {
    Bytes& bytes = *static_cast<Bytes*>(context);
    if (offset > bytes.file.size() || size > bytes.file.size() - offset)
        return false;
    memcpy(out, bytes.file.data() + offset, size);
    bytes.read += size;
    return true;
}

// The language the platform's version calls read from `path`, as the
// program calls them; 0 when they read none.
uint16_t platformLanguage(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return 0;
    std::string block(size, '\0');
    void* translation = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, &block[0]) ||
        !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length) ||
        length < 4)
        return 0;
    uint16_t language = 0;
    memcpy(&language, translation, sizeof language);
    return language;
}

class VersionCheck : public ::testing::TestWithParam<OddPack> {};

TEST_P(VersionCheck, OnePackChanged) {
    const OddPack& row = GetParam();
    const testkit::RowScope scope(row);
    const std::string file = packedit::packOf(row);
    ASSERT_FALSE(file.empty()) << "cannot make the pack from the fixture " << row.fixture;

    Bytes bytes = {file};
    const LngFileReader reader = {&bytes, readBytes};
    uint16_t language = 0;
    EXPECT_EQ(lngCheckVersionFile(reader, file.size(), &language), row.listed);
    if (row.listed) {
        EXPECT_EQ(language, row.language);
    }
    // A few small pieces, whatever the pack's size.
    EXPECT_LE(bytes.read, 2048u);

    if (!row.listed)
        return; // the platform may fault on it
    testkit::Installation installation;
    installation.file("X.DEU", file);
    EXPECT_EQ(platformLanguage(installation.path("X.DEU")), row.language)
        << "the platform reads another language";
    // The program's own reading: its check, then the platform's calls.
    char name[lngLanguageNameSize] = {};
    uint64_t read = 0;
    EXPECT_EQ(lngGetFileLanguageName(installation.path("X.DEU").c_str(), name, &read), S_OK);
    EXPECT_NE(name[0], '\0');
    // The first page (the headers) and a few kilobytes beyond it.
    EXPECT_LE(read, 4096u + 4096u) << "bytes read before the platform's calls";
}

INSTANTIATE_TEST_SUITE_P(Packs, VersionCheck, ::testing::ValuesIn(packedit::oddPacks),
                         testkit::NameRows());

// The edits themselves: a fixture's block parsed and written back is the
// same block, and laid out again it is the same pack to the platform.
TEST(PackEdits, BlockWrittenBackAsItWas) {
    for (const char* fixture : {"de", "pair", "nolang"}) {
        SCOPED_TRACE(fixture);
        const std::string pack = testkit::readFile(testkit::fixturePath(fixture));
        const std::string block = packedit::versionBlock(pack);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(packedit::writeBlock(packedit::parseBlock(block)), block);
        EXPECT_EQ(packedit::versionBlock(packedit::withResources(pack, {{0x0409, block}})), block);
    }
}

} // namespace

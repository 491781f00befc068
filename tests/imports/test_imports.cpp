// The DLLs the built langselect.exe names in its import and delay-import
// directories, and the Windows version its header asks for.  Windows takes
// its known DLLs from the system folder whatever the search order, and the
// manifest takes comctl32 from the side-by-side store; any other DLL named
// here would first be looked for in the installation folder, where a planted
// copy would run inside the program.  LANGSELECT_EXE names another file to
// check.
#include "lang_handle.h"

#include "testkit_drive.h"
#include "testkit_pe.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using testkit::operator<<;

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

using testkit::PeImage;

// The DLL names of the import directory, up to its all-zero entry or its end.
std::vector<std::string> importedDlls(const PeImage& image, std::string& problem) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& imports = image.directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (imports.VirtualAddress == 0)
        return names;
    const ULONGLONG end = ULONGLONG(imports.VirtualAddress) + imports.Size;
    for (ULONGLONG rva = imports.VirtualAddress; rva < end;
         rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const BYTE* bytes = image.at(rva, sizeof(IMAGE_IMPORT_DESCRIPTOR));
        if (bytes == nullptr) {
            problem = "import directory runs off the file";
            break;
        }
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, bytes, sizeof descriptor);
        if (descriptor.Name == 0)
            break;
        names.push_back(image.text(descriptor.Name));
    }
    return names;
}

// The DLL names of the delay-import directory, up to its all-zero entry or
// its end.
std::vector<std::string> delayLoadedDlls(const PeImage& image, std::string& problem) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& delayed = image.directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
    if (delayed.VirtualAddress == 0)
        return names;
    const ULONGLONG end = ULONGLONG(delayed.VirtualAddress) + delayed.Size;
    for (ULONGLONG rva = delayed.VirtualAddress; rva < end;
         rva += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
        const BYTE* bytes = image.at(rva, sizeof(IMAGE_DELAYLOAD_DESCRIPTOR));
        if (bytes == nullptr) {
            problem = "delay-import directory runs off the file";
            break;
        }
        IMAGE_DELAYLOAD_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, bytes, sizeof descriptor);
        if (descriptor.DllNameRVA == 0)
            break;
        // The oldest form of the table holds addresses instead of RVAs.
        ULONGLONG name = descriptor.DllNameRVA;
        if (!descriptor.Attributes.RvaBased && name >= image.nt.OptionalHeader.ImageBase)
            name -= image.nt.OptionalHeader.ImageBase;
        names.push_back(image.text(name));
    }
    return names;
}

const PeImage& langselect() {
    static const PeImage image = testkit::readPeImage(testkit::builtProgramPath());
    return image;
}

// Known DLLs on every Windows from 7 to 11, which the loader maps from the
// system folder only, and the common controls, which the manifest redirects
// to the side-by-side store.
const std::set<std::string> allowedDlls = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll",    "imm32.dll",  "kernel32.dll",
    "msvcrt.dll",   "ole32.dll",    "oleaut32.dll", "rpcrt4.dll", "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "comctl32.dll",
};

struct DirectoryCase {
    testkit::RowName name;
    std::vector<std::string> (*read)(const PeImage&, std::string&);
};

class DllNames : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DllNames, AreKnownDllsOrCommonControls) {
    const testkit::RowScope scope(GetParam());
    const PeImage& image = langselect();
    ASSERT_EQ(image.problem, "");
    std::string problem;
    const std::vector<std::string> names = GetParam().read(image, problem);
    EXPECT_EQ(problem, "");
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty()) << "a DLL name outside the file";
        EXPECT_EQ(allowedDlls.count(lowerCase(name)), 1u)
            << "names " << name << ", which Windows would look for in the program's folder first";
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, DllNames,
                         testing::Values(DirectoryCase{"import_directory", importedDlls},
                                         DirectoryCase{"delay_import_directory", delayLoadedDlls}),
                         testkit::NameRows());

// The reader finds what every Windows program needs, so an empty list above
// means nothing was imported, not that nothing was read.
TEST(Imports, IncludeKernel32) {
    const PeImage& image = langselect();
    ASSERT_EQ(image.problem, "");
    std::string problem;
    std::set<std::string> names;
    for (const std::string& name : importedDlls(image, problem))
        names.insert(lowerCase(name));
    EXPECT_EQ(problem, "");
    EXPECT_EQ(names.count("kernel32.dll"), 1u);
}

// Windows 7 (6.1) is the oldest system the program supports; an older
// system refuses to start a program whose header asks for a newer one.
TEST(Header, AsksForWindows7) {
    const PeImage& image = langselect();
    ASSERT_EQ(image.problem, "");
    const IMAGE_OPTIONAL_HEADER64& header = image.nt.OptionalHeader;
    EXPECT_EQ(header.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(header.MajorSubsystemVersion, 6);
    EXPECT_EQ(header.MinorSubsystemVersion, 1);
    EXPECT_EQ(header.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(header.MinorOperatingSystemVersion, 1);
}

// The link's time stamp is the last commit's time (or SOURCE_DATE_EPOCH at
// configure time), not the time of the build: the ordinary build, like the
// release, gives the same bytes whenever it runs.
TEST(Header, TimeStampIsTheCommits) {
    const PeImage& image = langselect();
    ASSERT_EQ(image.problem, "");
    EXPECT_EQ(image.nt.FileHeader.TimeDateStamp, static_cast<DWORD>(LNG_TEST_COMMIT_TIME))
        << testkit::builtProgramPath();
}

} // namespace

// The resources of the built langselect.exe, read from the file itself: the
// dialog template's bytes, the icons, the version block, the manifest, and
// the DLLs the program imports.  LANGSELECT_EXE names another file to check.
#include "lang_handle.h"
#include "resource.h"
#include "version.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL); // 0x0400

std::string exePath() {
    if (const char* path = std::getenv("LANGSELECT_EXE"))
        return path;
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    path.erase(path.find_last_of("\\/") + 1);
    path += LANGSELECT_EXE_FROM_TEST;
    std::replace(path.begin(), path.end(), '/', '\\');
    char full[MAX_PATH];
    return GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) ? full : path;
}

// The program loaded as a data file, once for all tests.
HMODULE exe() {
    static HMODULE module = LoadLibraryExA(
        exePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

struct Blob {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

Blob findResource(LPCWSTR type, WORD id, WORD language) {
    Blob blob;
    HRSRC found = FindResourceExW(exe(), type, MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
        return blob;
    blob.data = static_cast<const BYTE*>(LockResource(LoadResource(exe(), found)));
    blob.size = SizeofResource(exe(), found);
    return blob;
}

// Sequential reader of a resource's little-endian fields.
class Reader {
  public:
    explicit Reader(Blob blob) : blob_(blob) {}
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    WORD word() {
        WORD value = 0;
        take(&value, sizeof value);
        return value;
    }
    DWORD dword() {
        DWORD value = 0;
        take(&value, sizeof value);
        return value;
    }
    short coordinate() { return static_cast<short>(word()); }
    BYTE byte() {
        BYTE value = 0;
        take(&value, sizeof value);
        return value;
    }
    std::wstring text() {
        std::wstring value;
        for (WORD c = word(); ok_ && c != 0; c = word())
            value += static_cast<wchar_t>(c);
        return value;
    }
    void alignDword() { at_ = (at_ + 3) & ~size_t{3}; }

  private:
    void take(void* out, size_t size) {
        if (at_ + size > blob_.size) {
            ok_ = false;
            return;
        }
        std::memcpy(out, blob_.data + at_, size);
        at_ += size;
    }
    Blob blob_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A class or title field: 0xFFFF and an ordinal, or a NUL-terminated text.
struct SzOrOrdinal {
    WORD ordinal = 0;
    std::wstring text;
};

SzOrOrdinal readSzOrOrdinal(Reader& reader) {
    SzOrOrdinal field;
    const WORD first = reader.word();
    if (first == 0xFFFF) {
        field.ordinal = reader.word();
        return field;
    }
    for (WORD c = first; reader.ok() && c != 0; c = reader.word())
        field.text += static_cast<wchar_t>(c);
    return field;
}

TEST(ResourceFile, LoadsAsDataFile) {
    ASSERT_NE(exe(), nullptr) << exePath() << ": error " << GetLastError();
}

TEST(DialogTemplate, HeaderIsPlainNeutralTemplate) {
    ASSERT_NE(exe(), nullptr);
    const Blob blob = findResource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, IDD_LANGUAGE, neutral);
    ASSERT_NE(blob.data, nullptr) << "dialog 129 in the neutral language";
    Reader reader(blob);
    const DWORD style = reader.dword();
    EXPECT_NE(style, 0xFFFF0001u) << "an extended template";
    EXPECT_EQ(style, 0x80C808C0u);
    EXPECT_EQ(reader.dword(), 0u) << "extended style";
    EXPECT_EQ(reader.word(), 2) << "item count";
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 141);
    EXPECT_EQ(reader.coordinate(), 131);
    EXPECT_EQ(reader.word(), 0) << "menu";
    EXPECT_EQ(reader.word(), 0) << "window class";
    EXPECT_EQ(reader.text(), L"") << "caption";
    EXPECT_EQ(reader.word(), 8) << "font size";
    EXPECT_EQ(reader.text(), L"MS Sans Serif");
    EXPECT_TRUE(reader.ok());
}

struct ItemCase {
    WORD id;
    short x, y, cx, cy;
    DWORD style;
    WORD classAtom;
    const wchar_t* text;
};

const ItemCase itemCases[] = {
    {IDOK, 7, 110, 127, 14, 0x50010001, 0x0080 /* button */, L"OK"},
    {IDC_LANGUAGE_LIST, 7, 7, 127, 94, 0x50A10103, 0x0083 /* list box */, L""},
};

TEST(DialogTemplate, ItemsInOrder) {
    ASSERT_NE(exe(), nullptr);
    const Blob blob = findResource(MAKEINTRESOURCEW(5), IDD_LANGUAGE, neutral);
    ASSERT_NE(blob.data, nullptr);
    Reader reader(blob);
    reader.dword();
    reader.dword();
    const WORD count = reader.word();
    for (int i = 0; i < 4; ++i)
        reader.coordinate();
    reader.word();
    reader.word();
    reader.text();
    reader.word();
    reader.text();
    ASSERT_EQ(count, std::size(itemCases));
    for (size_t i = 0; i < std::size(itemCases); ++i) {
        const ItemCase& want = itemCases[i];
        reader.alignDword();
        EXPECT_EQ(reader.dword(), want.style) << "row " << i;
        EXPECT_EQ(reader.dword(), 0u) << "row " << i << ": extended style";
        EXPECT_EQ(reader.coordinate(), want.x) << "row " << i;
        EXPECT_EQ(reader.coordinate(), want.y) << "row " << i;
        EXPECT_EQ(reader.coordinate(), want.cx) << "row " << i;
        EXPECT_EQ(reader.coordinate(), want.cy) << "row " << i;
        EXPECT_EQ(reader.word(), want.id) << "row " << i;
        const SzOrOrdinal windowClass = readSzOrOrdinal(reader);
        EXPECT_EQ(windowClass.ordinal, want.classAtom) << "row " << i;
        EXPECT_EQ(windowClass.text, L"") << "row " << i;
        const SzOrOrdinal title = readSzOrOrdinal(reader);
        EXPECT_EQ(title.ordinal, 0) << "row " << i;
        EXPECT_EQ(title.text, want.text) << "row " << i;
        EXPECT_EQ(reader.word(), 0) << "row " << i << ": creation data";
        ASSERT_TRUE(reader.ok()) << "row " << i << ": template ends early";
    }
    reader.alignDword();
    EXPECT_GE(reader.offset(), blob.size - 3) << "bytes after the last item";
}

struct IconCase {
    WORD group;
    std::vector<std::pair<int, int>> sizes;
};

const IconCase iconCases[] = {
    {IDI_APPLICATION_ICON, {{32, 32}, {16, 16}}},
    {IDI_SMALL_ICON, {{16, 16}}},
};

// The RT_ICON ids that an icon group refers to.
std::vector<WORD> iconImages(WORD group) {
    std::vector<WORD> ids;
    Reader reader(findResource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, group, neutral));
    reader.word();
    reader.word();
    const WORD count = reader.word();
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        for (int skip = 0; skip < 6; ++skip) // size, colours, planes, bits, bytes
            reader.word();
        const WORD id = reader.word();
        if (reader.ok())
            ids.push_back(id);
    }
    return ids;
}

TEST(Icons, GroupsHoldSixteenColourImages) {
    ASSERT_NE(exe(), nullptr);
    for (size_t i = 0; i < std::size(iconCases); ++i) {
        const IconCase& want = iconCases[i];
        const Blob group = findResource(MAKEINTRESOURCEW(14), want.group, neutral);
        ASSERT_NE(group.data, nullptr) << "row " << i << ": group " << want.group;
        Reader reader(group);
        EXPECT_EQ(reader.word(), 0) << "row " << i << ": reserved";
        EXPECT_EQ(reader.word(), 1) << "row " << i << ": type icon";
        const WORD count = reader.word();
        ASSERT_EQ(count, want.sizes.size()) << "row " << i;
        for (size_t image = 0; image < count; ++image) {
            const BYTE width = reader.byte();
            const BYTE height = reader.byte();
            const BYTE colours = reader.byte();
            reader.byte();
            const WORD planes = reader.word();
            const WORD bits = reader.word();
            const DWORD bytes = reader.dword();
            const WORD id = reader.word();
            ASSERT_TRUE(reader.ok()) << "row " << i << " image " << image;
            EXPECT_EQ(width, want.sizes[image].first) << "row " << i << " image " << image;
            EXPECT_EQ(height, want.sizes[image].second) << "row " << i << " image " << image;
            EXPECT_EQ(colours, 16) << "row " << i << " image " << image;
            EXPECT_EQ(planes, 1) << "row " << i << " image " << image;
            EXPECT_EQ(bits, 4) << "row " << i << " image " << image;

            const Blob icon = findResource(MAKEINTRESOURCEW(3) /* RT_ICON */, id, neutral);
            ASSERT_NE(icon.data, nullptr) << "row " << i << " image " << image << ": id " << id;
            EXPECT_EQ(icon.size, bytes) << "row " << i << " image " << image;
            ASSERT_GE(icon.size, sizeof(BITMAPINFOHEADER)) << "row " << i << " image " << image;
            BITMAPINFOHEADER header;
            std::memcpy(&header, icon.data, sizeof header);
            EXPECT_EQ(header.biSize, sizeof header) << "row " << i << " image " << image;
            EXPECT_EQ(header.biWidth, width) << "row " << i << " image " << image;
            EXPECT_EQ(header.biHeight, 2 * height) << "row " << i << " image " << image;
            EXPECT_EQ(header.biPlanes, 1) << "row " << i << " image " << image;
            EXPECT_EQ(header.biBitCount, 4) << "row " << i << " image " << image;
        }
    }
}

TEST(VersionBlock, VersionsAndTranslation) {
    const std::string narrow = exePath();
    const std::wstring path(narrow.begin(), narrow.end());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "error " << GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const WORD numbers[] = {LANGSELECT_VERSION_NUMBERS};
    const DWORD high = MAKELONG(numbers[1], numbers[0]);
    const DWORD low = MAKELONG(numbers[3], numbers[2]);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    wchar_t table[64];
    swprintf(table, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);

    const wchar_t* names[] = {L"FileVersion", L"ProductVersion"};
    const std::string want = LANGSELECT_VERSION_TEXT;
    for (size_t i = 0; i < std::size(names); ++i) {
        wchar_t* text = nullptr;
        const std::wstring query = std::wstring(table) + names[i];
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << "row " << i;
        EXPECT_EQ(std::wstring(text), std::wstring(want.begin(), want.end())) << "row " << i;
    }
}

const char* const manifestParts[] = {
    "name=\"Microsoft.Windows.Common-Controls\"",
    "version=\"6.0.0.0\"",
    "processorArchitecture=\"amd64\"",
    "publicKeyToken=\"6595b64144ccf1df\"",
};

const char* const manifestSettings[] = {
    "level=\"asInvoker\"",
    "uiAccess=\"false\"",
    "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
    "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
    "PerMonitorV2, System</dpiAwareness>",
};

std::string manifestText() {
    HRSRC found = FindResourceW(exe(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (found == nullptr)
        return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(exe(), found)));
    return std::string(data, SizeofResource(exe(), found));
}

TEST(Manifest, AsksForCommonControlsSix) {
    ASSERT_NE(exe(), nullptr);
    const std::string text = manifestText();
    ASSERT_FALSE(text.empty()) << "RT_MANIFEST 1";
    const size_t begin = text.find("<dependentAssembly>");
    const size_t end = text.find("</dependentAssembly>");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string dependency = text.substr(begin, end - begin);
    for (size_t i = 0; i < std::size(manifestParts); ++i)
        EXPECT_NE(dependency.find(manifestParts[i]), std::string::npos)
            << "row " << i << ": " << manifestParts[i];
}

TEST(Manifest, PrivilegeAndDpiAwareness) {
    ASSERT_NE(exe(), nullptr);
    const std::string text = manifestText();
    ASSERT_FALSE(text.empty()) << "RT_MANIFEST 1";
    for (size_t i = 0; i < std::size(manifestSettings); ++i)
        EXPECT_NE(text.find(manifestSettings[i]), std::string::npos)
            << "row " << i << ": " << manifestSettings[i];
}

// Every resource as (type, id, language); names that are texts show as 0.
using ResourceEntry = std::tuple<WORD, WORD, WORD>;

BOOL CALLBACK onLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::set<ResourceEntry>*>(found)->insert(
        {IS_INTRESOURCE(type) ? LOWORD(type) : 0, IS_INTRESOURCE(name) ? LOWORD(name) : 0,
         language});
    return TRUE;
}

BOOL CALLBACK onName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found) {
    EnumResourceLanguagesW(module, type, name, onLanguage, found);
    return TRUE;
}

BOOL CALLBACK onType(HMODULE module, LPWSTR type, LONG_PTR found) {
    EnumResourceNamesW(module, type, onName, found);
    return TRUE;
}

TEST(ResourceFile, HoldsExactlyTheseResources) {
    ASSERT_NE(exe(), nullptr);
    const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    std::set<ResourceEntry> want = {
        {5, IDD_LANGUAGE, neutral},         {14, IDI_APPLICATION_ICON, neutral},
        {14, IDI_SMALL_ICON, neutral},      {16 /* RT_VERSION */, 1, english},
        {24 /* RT_MANIFEST */, 1, english},
    };
    for (WORD group : {IDI_APPLICATION_ICON, IDI_SMALL_ICON})
        for (WORD id : iconImages(group))
            want.insert({3, id, neutral});
    std::set<ResourceEntry> found;
    EnumResourceTypesW(exe(), onType, reinterpret_cast<LONG_PTR>(&found));
    EXPECT_EQ(found.size(), want.size());
    size_t row = 0;
    for (const ResourceEntry& entry : found) {
        EXPECT_EQ(want.count(entry), 1u)
            << "row " << row << ": unexpected type " << std::get<0>(entry) << " id "
            << std::get<1>(entry) << " language " << std::hex << std::get<2>(entry);
        ++row;
    }
    for (const ResourceEntry& entry : want)
        EXPECT_EQ(found.count(entry), 1u)
            << "missing type " << std::get<0>(entry) << " id " << std::get<1>(entry);
}

// The names of the DLLs in the file's import directory, in lower case.
std::vector<std::string> importedDlls(const std::string& path, std::string& problem) {
    std::vector<std::string> names;
    const LngFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
        problem = "cannot open";
        return names;
    }
    std::vector<BYTE> image(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    const BOOL ok =
        ReadFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &read, nullptr);
    if (!ok || read != image.size() || image.size() < sizeof(IMAGE_DOS_HEADER)) {
        problem = "cannot read";
        return names;
    }
    auto at = [&](size_t offset, size_t size) -> const BYTE* {
        return offset + size <= image.size() ? image.data() + offset : nullptr;
    };
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    const BYTE* ntBytes = at(dos.e_lfanew, sizeof nt);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || ntBytes == nullptr) {
        problem = "not a PE file";
        return names;
    }
    std::memcpy(&nt, ntBytes, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != 0x20B) {
        problem = "not a PE32+ file";
        return names;
    }
    const size_t sectionsAt = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    const BYTE* sectionBytes = at(sectionsAt, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    if (sectionBytes == nullptr) {
        problem = "truncated section table";
        return names;
    }
    std::memcpy(sections.data(), sectionBytes, sections.size() * sizeof(IMAGE_SECTION_HEADER));
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (const IMAGE_SECTION_HEADER& section : sections)
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        return image.size();
    };

    const IMAGE_DATA_DIRECTORY& directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (size_t offset = fileOffset(directory.VirtualAddress);;
         offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const BYTE* bytes = at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR));
        if (bytes == nullptr) {
            problem = "import directory runs off the file";
            break;
        }
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, bytes, sizeof descriptor);
        if (descriptor.Name == 0)
            break;
        std::string name;
        for (size_t c = fileOffset(descriptor.Name); c < image.size() && image[c] != 0; ++c)
            name += static_cast<char>(image[c]);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        names.push_back(name);
    }
    if (nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].Size != 0)
        problem = "has delay-loaded imports";
    return names;
}

TEST(Imports, OnlySystemDlls) {
    const std::set<std::string> allowed = {"kernel32.dll", "user32.dll",  "comctl32.dll",
                                           "advapi32.dll", "version.dll", "ole32.dll",
                                           "msvcrt.dll"};
    std::string problem;
    const std::vector<std::string> names = importedDlls(exePath(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(names.empty());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(allowed.count(names[i]), 1u) << "row " << i << ": imports " << names[i];
}

} // namespace

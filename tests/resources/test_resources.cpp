// The resources of the built langselect.exe, read from the file itself: the
// dialog template's bytes, the icons, the version block, the manifest and the
// list of resources.  LANGSELECT_EXE names another file to check.
#include "contract.h"

#include "testkit_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr WORD neutral = contract::templateLanguage;
constexpr WORD english = 0x0409; // the version block and manifest are written in US English

// The program loaded as a data file, once for all tests.
HMODULE exe() {
    static HMODULE module =
        LoadLibraryExA(testkit::builtProgramPath().c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

struct Blob {
    const BYTE* data = nullptr;
    DWORD size = 0;
};

Blob findResource(WORD type, WORD id, WORD language) {
    Blob blob;
    HRSRC found = FindResourceExW(exe(), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
        return blob;
    blob.data = static_cast<const BYTE*>(LockResource(LoadResource(exe(), found)));
    blob.size = SizeofResource(exe(), found);
    return blob;
}

// Sequential reader of a resource's little-endian fields; reading past the
// end yields zeros and clears ok().
class Reader {
  public:
    explicit Reader(Blob blob) : blob_(blob) {}
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    BYTE byte() { return take<BYTE>(); }
    WORD word() { return take<WORD>(); }
    DWORD dword() { return take<DWORD>(); }
    short coordinate() { return static_cast<short>(word()); }
    std::wstring text() { return textFrom(word()); }
    // A class or title field: 0xFFFF and an ordinal, or a terminated text.
    std::wstring textOrOrdinal(WORD& ordinal) {
        const WORD first = word();
        ordinal = first == 0xFFFF ? word() : 0;
        return first == 0xFFFF ? std::wstring() : textFrom(first);
    }
    void alignDword() { at_ = (at_ + 3) & ~size_t{3}; }

  private:
    template <typename T> T take() {
        T value{};
        if (at_ + sizeof value > blob_.size) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, blob_.data + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::wstring textFrom(WORD c) {
        std::wstring value;
        for (; ok_ && c != 0; c = word())
            value += static_cast<wchar_t>(c);
        return value;
    }
    Blob blob_;
    size_t at_ = 0;
    bool ok_ = true;
};

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string show(const contract::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.cx) + "x" +
           std::to_string(r.cy);
}

bool operator==(const contract::Rect& a, const contract::Rect& b) {
    return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

contract::Rect readRect(Reader& reader) {
    contract::Rect r;
    r.x = reader.coordinate();
    r.y = reader.coordinate();
    r.cx = reader.coordinate();
    r.cy = reader.coordinate();
    return r;
}

struct Item {
    DWORD style = 0, extendedStyle = 0;
    contract::Rect rect{};
    WORD id = 0, classAtom = 0, titleOrdinal = 0, creationData = 0;
    std::wstring className, title;
};

// Dialog 129 as stored, in the plain DLGTEMPLATE layout.
struct Template {
    bool found = false, complete = false;
    DWORD style = 0, extendedStyle = 0;
    WORD itemCount = 0, menu = 0, windowClass = 0, pointSize = 0;
    contract::Rect rect{};
    std::wstring caption, font;
    std::vector<Item> items;
    size_t bytesLeft = 0; // after the last item, beyond its alignment
};

Template readTemplate() {
    Template t;
    const Blob blob = findResource(5 /* RT_DIALOG */, contract::dialogId, neutral);
    t.found = blob.data != nullptr;
    if (!t.found)
        return t;
    Reader reader(blob);
    t.style = reader.dword();
    t.extendedStyle = reader.dword();
    t.itemCount = reader.word();
    t.rect = readRect(reader);
    t.menu = reader.word();
    t.windowClass = reader.word();
    t.caption = reader.text();
    t.pointSize = reader.word();
    t.font = reader.text();
    for (WORD i = 0; i < t.itemCount && reader.ok(); ++i) {
        Item item;
        reader.alignDword();
        item.style = reader.dword();
        item.extendedStyle = reader.dword();
        item.rect = readRect(reader);
        item.id = reader.word();
        item.className = reader.textOrOrdinal(item.classAtom);
        item.title = reader.textOrOrdinal(item.titleOrdinal);
        item.creationData = reader.word();
        if (reader.ok())
            t.items.push_back(item);
    }
    t.complete = reader.ok();
    reader.alignDword();
    t.bytesLeft = reader.offset() < blob.size ? blob.size - reader.offset() : 0;
    return t;
}

std::string languageText(WORD language) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", language);
    return text;
}

// The languages a resource is stored under, as text.  FindResourceEx cannot
// tell: asked for 0x0400 it falls back to other languages.
std::string languagesOf(WORD type, WORD id) {
    std::string languages;
    EnumResourceLanguagesW(
        exe(), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) -> BOOL {
            std::string& text = *reinterpret_cast<std::string*>(found);
            text += (text.empty() ? "" : " ") + languageText(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(ResourceFile, LoadsAsDataFile) {
    ASSERT_NE(exe(), nullptr) << testkit::builtProgramPath() << ": error " << GetLastError();
}

TEST(DialogTemplate, HeaderIsPlainAndNeutral) {
    ASSERT_NE(exe(), nullptr);
    EXPECT_EQ(languagesOf(5 /* RT_DIALOG */, contract::dialogId), languageText(neutral))
        << "the languages dialog " << contract::dialogId << " is stored under";
    const Template t = readTemplate();
    ASSERT_TRUE(t.found) << "no dialog " << contract::dialogId;
    EXPECT_NE(t.style, 0xFFFF0001u) << "an extended template";
    EXPECT_EQ(hex(t.style), hex(contract::dialogStyle)) << "style";
    EXPECT_EQ(hex(t.extendedStyle), hex(0)) << "extended style";
    EXPECT_EQ(t.itemCount, 2) << "item count";
    EXPECT_TRUE(t.rect == contract::dialogRect)
        << "placed at " << show(t.rect) << ", not " << show(contract::dialogRect);
    EXPECT_EQ(t.menu, 0) << "menu";
    EXPECT_EQ(t.windowClass, 0) << "window class";
    EXPECT_EQ(t.caption, L"") << "caption";
    EXPECT_EQ(t.pointSize, contract::dialogFontPoints) << "font size";
    EXPECT_EQ(t.font, wide(contract::dialogFont)) << "font";
    EXPECT_TRUE(t.complete) << "the template ends early";
    EXPECT_LE(t.bytesLeft, 3u) << "bytes after the last item";
}

struct ItemRow {
    const char* name;
    size_t index; // place in the template
    WORD id;
    contract::Rect rect;
    DWORD style;
    WORD classAtom;
    const char* text;
};

// Failure messages name the row.
void PrintTo(const ItemRow& row, std::ostream* os) {
    *os << row.name;
}

const ItemRow itemRows[] = {
    {"OkButton", 0, contract::okButtonId, contract::buttonRect, contract::buttonStyle,
     0x0080 /* button */, contract::buttonText},
    {"LanguageList", 1, contract::listBoxId, contract::listBoxRect, contract::listBoxStyle,
     0x0083 /* list box */, ""},
};

class DialogItem : public testing::TestWithParam<ItemRow> {};

TEST_P(DialogItem, MatchesTheTemplate) {
    const ItemRow& want = GetParam();
    ASSERT_NE(exe(), nullptr);
    const Template t = readTemplate();
    ASSERT_GT(t.items.size(), want.index)
        << want.name << ": the template holds no item " << want.index;
    const Item& item = t.items[want.index];
    EXPECT_EQ(item.id, want.id) << want.name << ": id";
    EXPECT_EQ(hex(item.style), hex(want.style)) << want.name << ": style";
    EXPECT_EQ(hex(item.extendedStyle), hex(0)) << want.name << ": extended style";
    EXPECT_TRUE(item.rect == want.rect)
        << want.name << ": placed at " << show(item.rect) << ", not " << show(want.rect);
    EXPECT_EQ(item.classAtom, want.classAtom) << want.name << ": class atom";
    EXPECT_EQ(item.className, L"") << want.name << ": class given as a name";
    EXPECT_EQ(item.titleOrdinal, 0) << want.name << ": title given as an ordinal";
    EXPECT_EQ(item.title, wide(want.text)) << want.name << ": text";
    EXPECT_EQ(item.creationData, 0) << want.name << ": creation data";
}

INSTANTIATE_TEST_SUITE_P(Template, DialogItem, testing::ValuesIn(itemRows),
                         [](const testing::TestParamInfo<ItemRow>& info) {
                             return std::string(info.param.name);
                         });

struct IconRow {
    const char* name;
    WORD group;
    std::vector<int> sizes; // square images, in the group's order
};

void PrintTo(const IconRow& row, std::ostream* os) {
    *os << row.name;
}

const IconRow iconRows[] = {
    {"Application", contract::appIconGroup, {32, 16}},
    {"Small", contract::smallIconGroup, {16}},
};

struct IconEntry {
    BYTE width, height, colours;
    WORD planes, bits, id;
    DWORD bytes;
};

// The entries of an icon group (GRPICONDIR and its GRPICONDIRENTRY records).
std::vector<IconEntry> iconGroup(WORD group, bool& found) {
    std::vector<IconEntry> entries;
    const Blob blob = findResource(14 /* RT_GROUP_ICON */, group, neutral);
    found = blob.data != nullptr;
    Reader reader(blob);
    const WORD reserved = reader.word();
    const WORD type = reader.word();
    const WORD count = reader.word();
    if (reserved != 0 || type != 1)
        return entries;
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        IconEntry e;
        e.width = reader.byte();
        e.height = reader.byte();
        e.colours = reader.byte();
        reader.byte();
        e.planes = reader.word();
        e.bits = reader.word();
        e.bytes = reader.dword();
        e.id = reader.word();
        if (reader.ok())
            entries.push_back(e);
    }
    return entries;
}

class IconGroup : public testing::TestWithParam<IconRow> {};

TEST_P(IconGroup, HoldsSixteenColourImages) {
    const IconRow& want = GetParam();
    ASSERT_NE(exe(), nullptr);
    bool found = false;
    const std::vector<IconEntry> entries = iconGroup(want.group, found);
    ASSERT_TRUE(found) << want.name << ": no icon group " << want.group;
    ASSERT_EQ(entries.size(), want.sizes.size()) << want.name << ": image count";
    for (size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const std::string where = std::string(want.name) + " image " + std::to_string(i);
        EXPECT_EQ(e.width, want.sizes[i]) << where << ": width";
        EXPECT_EQ(e.height, want.sizes[i]) << where << ": height";
        EXPECT_EQ(e.colours, 16) << where << ": colours";
        EXPECT_EQ(e.planes, 1) << where << ": planes";
        EXPECT_EQ(e.bits, contract::iconBitsPerPixel) << where << ": bits per pixel";

        const Blob icon = findResource(3 /* RT_ICON */, e.id, neutral);
        ASSERT_NE(icon.data, nullptr) << where << ": no icon " << e.id;
        EXPECT_EQ(icon.size, e.bytes) << where << ": size";
        BITMAPINFOHEADER header{};
        ASSERT_GE(icon.size, sizeof header) << where << ": shorter than its header";
        std::memcpy(&header, icon.data, sizeof header);
        EXPECT_EQ(header.biSize, sizeof header) << where << ": header size";
        EXPECT_EQ(header.biWidth, e.width) << where << ": bitmap width";
        EXPECT_EQ(header.biHeight, 2 * e.height) << where << ": bitmap height (image and mask)";
        EXPECT_EQ(header.biPlanes, 1) << where << ": bitmap planes";
        EXPECT_EQ(header.biBitCount, contract::iconBitsPerPixel) << where << ": bitmap bits";
    }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconGroup, testing::ValuesIn(iconRows),
                         [](const testing::TestParamInfo<IconRow>& info) {
                             return std::string(info.param.name);
                         });

// The version block of the file, read through the version API.
class VersionBlock : public testing::Test {
  protected:
    void SetUp() override {
        const std::string narrow = testkit::builtProgramPath();
        const std::wstring path(narrow.begin(), narrow.end());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << narrow << ": no version block, error " << GetLastError();
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
    }
    template <typename T> const T* query(const std::wstring& name, UINT& length) {
        void* value = nullptr;
        length = 0;
        return VerQueryValueW(block_.data(), name.c_str(), &value, &length)
                   ? static_cast<const T*>(value)
                   : nullptr;
    }
    std::vector<BYTE> block_;
};

std::wstring dotted(DWORD high, DWORD low) {
    wchar_t text[64];
    swprintf(text, 64, L"%u.%u.%u.%u", HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
    return text;
}

const std::string projectVersion = LNG_PROJECT_VERSION; // four parts, from the build

TEST_F(VersionBlock, FixedVersionsAreTheProjectVersion) {
    UINT length = 0;
    const auto* fixed = query<VS_FIXEDFILEINFO>(L"\\", length);
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::wstring want = wide(projectVersion);
    EXPECT_EQ(dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), want) << "file version";
    EXPECT_EQ(dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS), want)
        << "product version";
}

class VersionText : public VersionBlock, public testing::WithParamInterface<const char*> {};

TEST_P(VersionText, IsTheProjectVersion) {
    UINT length = 0;
    const auto* translation = query<WORD>(L"\\VarFileInfo\\Translation", length);
    ASSERT_NE(translation, nullptr) << "no translation";
    ASSERT_GE(length, 4u) << "translation shorter than one entry";
    EXPECT_EQ(translation[0], english) << "language of the block";
    wchar_t table[64];
    swprintf(table, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    const wchar_t* text = query<wchar_t>(table + wide(GetParam()), length);
    ASSERT_NE(text, nullptr) << "no " << GetParam();
    EXPECT_EQ(std::wstring(text), wide(projectVersion)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Version, VersionText, testing::Values("FileVersion", "ProductVersion"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

std::string manifestText() {
    const Blob blob = findResource(24 /* RT_MANIFEST */, 1, english);
    return blob.data ? std::string(reinterpret_cast<const char*>(blob.data), blob.size) : "";
}

struct ManifestRow {
    const char* name;
    bool inDependency; // within <dependentAssembly>, or anywhere
    const char* text;
};

void PrintTo(const ManifestRow& row, std::ostream* os) {
    *os << row.name;
}

const ManifestRow manifestRows[] = {
    {"CommonControls", true, "name=\"Microsoft.Windows.Common-Controls\""},
    {"Version6", true, "version=\"6.0.0.0\""},
    {"Amd64", true, "processorArchitecture=\"amd64\""},
    {"PublicKeyToken", true, "publicKeyToken=\"6595b64144ccf1df\""},
    {"AsInvoker", false, "level=\"asInvoker\""},
    {"NoUiAccess", false, "uiAccess=\"false\""},
    {"DpiAware", false,
     "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"},
    {"DpiAwareness", false,
     "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
     "PerMonitorV2, System</dpiAwareness>"},
};

class ManifestEntry : public testing::TestWithParam<ManifestRow> {};

TEST_P(ManifestEntry, IsPresent) {
    const ManifestRow& want = GetParam();
    ASSERT_NE(exe(), nullptr);
    std::string text = manifestText();
    ASSERT_FALSE(text.empty()) << "no manifest 1 in language " << std::hex << english;
    if (want.inDependency) {
        const size_t begin = text.find("<dependentAssembly>");
        const size_t end = text.find("</dependentAssembly>");
        ASSERT_NE(begin, std::string::npos) << "no <dependentAssembly>";
        ASSERT_NE(end, std::string::npos) << "no </dependentAssembly>";
        text = text.substr(begin, end - begin);
    }
    EXPECT_NE(text.find(want.text), std::string::npos) << want.name << ": lacks " << want.text;
}

INSTANTIATE_TEST_SUITE_P(Manifest, ManifestEntry, testing::ValuesIn(manifestRows),
                         [](const testing::TestParamInfo<ManifestRow>& info) {
                             return std::string(info.param.name);
                         });

// Every resource as (type, id, language); names that are texts show as id 0.
using Entry = std::tuple<WORD, WORD, WORD>;

std::string show(const Entry& e) {
    return "type " + std::to_string(std::get<0>(e)) + " id " + std::to_string(std::get<1>(e)) +
           " language " + languageText(std::get<2>(e));
}

BOOL CALLBACK onLanguage(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::set<Entry>*>(found)->insert({IS_INTRESOURCE(type) ? LOWORD(type) : 0,
                                                       IS_INTRESOURCE(name) ? LOWORD(name) : 0,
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

std::set<Entry> resourcesInFile() {
    std::set<Entry> found;
    EnumResourceTypesW(exe(), onType, reinterpret_cast<LONG_PTR>(&found));
    return found;
}

struct ResourceRow {
    const char* name;
    Entry entry;
};

void PrintTo(const ResourceRow& row, std::ostream* os) {
    *os << row.name;
}

const ResourceRow resourceRows[] = {
    {"Dialog", {5, contract::dialogId, neutral}},
    {"ApplicationIconGroup", {14, contract::appIconGroup, neutral}},
    {"SmallIconGroup", {14, contract::smallIconGroup, neutral}},
    {"Version", {16, 1, english}},
    {"Manifest", {24, 1, english}},
};

class Resource : public testing::TestWithParam<ResourceRow> {};

TEST_P(Resource, IsInTheFile) {
    ASSERT_NE(exe(), nullptr);
    const std::set<Entry> found = resourcesInFile();
    const Entry& want = GetParam().entry;
    if (found.count(want) == 1)
        return;
    std::string same; // the same resource in another language
    for (const Entry& e : found)
        if (std::get<0>(e) == std::get<0>(want) && std::get<1>(e) == std::get<1>(want))
            same += "; found " + show(e);
    ADD_FAILURE() << GetParam().name << ": missing " << show(want) << same;
}

INSTANTIATE_TEST_SUITE_P(List, Resource, testing::ValuesIn(resourceRows),
                         [](const testing::TestParamInfo<ResourceRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(ResourceList, HoldsNothingElse) {
    ASSERT_NE(exe(), nullptr);
    std::set<Entry> allowed;
    for (const ResourceRow& row : resourceRows)
        allowed.insert(row.entry);
    for (const IconRow& row : iconRows) {
        bool found = false;
        for (const IconEntry& e : iconGroup(row.group, found))
            allowed.insert({3 /* RT_ICON */, e.id, neutral});
    }
    for (const Entry& e : resourcesInFile())
        if (allowed.count(e) == 0)
            ADD_FAILURE() << "unexpected " << show(e);
}

} // namespace

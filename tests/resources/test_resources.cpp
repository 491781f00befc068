// The resources of the built langselect.exe, read from the file itself: the
// dialog template's bytes, the icons, the version block, the manifest and the
// list of resources.  LANGSELECT_EXE names another file to check.
#include "contract.h"
#include "resource_reader.h"

#include "testkit_drive.h"
#include "testkit_rows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using testkit::operator<<;

using namespace resources;

constexpr WORD neutral = contract::templateLanguage;
constexpr WORD english = 0x0409; // the version block and manifest are written in US English

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

std::string show(const contract::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.cx) + "x" +
           std::to_string(r.cy);
}

using resources::show;

bool operator==(const contract::Rect& a, const contract::Rect& b) {
    return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy;
}

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

TEST(ResourceFile, LoadsAsDataFile) {
    ASSERT_NE(exe(), nullptr) << testkit::builtProgramPath() << ": error " << GetLastError();
}

TEST(DialogTemplate, HeaderIsPlainAndNeutral) {
    ASSERT_NE(exe(), nullptr);
    EXPECT_EQ(languagesOf(dialogType, contract::dialogId), languageText(neutral))
        << "the languages dialog " << contract::dialogId << " is stored under";
    const Template t = readTemplate(contract::dialogId, neutral);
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
    testkit::RowName name;
    size_t index; // place in the template
    WORD id;
    contract::Rect rect;
    DWORD style;
    WORD classAtom;
    const char* text;
};

const ItemRow itemRows[] = {
    {"ok_button", 0, contract::okButtonId, contract::buttonRect, contract::buttonStyle, buttonAtom,
     contract::buttonText},
    {"language_list", 1, contract::listBoxId, contract::listBoxRect, contract::listBoxStyle,
     listBoxAtom, ""},
};

class DialogItem : public testing::TestWithParam<ItemRow> {};

TEST_P(DialogItem, MatchesTheTemplate) {
    const ItemRow& want = GetParam();
    const testkit::RowScope row(want);
    ASSERT_NE(exe(), nullptr);
    const Template t = readTemplate(contract::dialogId, neutral);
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

INSTANTIATE_TEST_SUITE_P(Items, DialogItem, testing::ValuesIn(itemRows), testkit::NameRows());

struct IconRow {
    testkit::RowName name;
    WORD group;
    std::vector<int> sizes; // square images, in the group's order
};

const IconRow iconRows[] = {
    {"application_icon", contract::appIconGroup, {32, 16}},
    {"small_icon", contract::smallIconGroup, {16}},
};

class IconGroup : public testing::TestWithParam<IconRow> {};

TEST_P(IconGroup, HoldsSixteenColourImages) {
    const IconRow& want = GetParam();
    const testkit::RowScope row(want);
    ASSERT_NE(exe(), nullptr);
    bool found = false;
    const std::vector<IconEntry> entries = iconGroup(want.group, neutral, found);
    ASSERT_TRUE(found) << want.name << ": no icon group " << want.group;
    ASSERT_EQ(entries.size(), want.sizes.size()) << want.name << ": image count";
    for (size_t i = 0; i < entries.size(); ++i) {
        const IconEntry& e = entries[i];
        const std::string where = want.name + " image " + std::to_string(i);
        EXPECT_EQ(e.width, want.sizes[i]) << where << ": width";
        EXPECT_EQ(e.height, want.sizes[i]) << where << ": height";
        EXPECT_EQ(e.colours, 16) << where << ": colours";
        EXPECT_EQ(e.planes, 1) << where << ": planes";
        EXPECT_EQ(e.bits, contract::iconBitsPerPixel) << where << ": bits per pixel";

        const Blob icon = findResource(iconType, e.id, neutral);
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

INSTANTIATE_TEST_SUITE_P(Groups, IconGroup, testing::ValuesIn(iconRows), testkit::NameRows());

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

INSTANTIATE_TEST_SUITE_P(Fields, VersionText, testing::Values("FileVersion", "ProductVersion"),
                         testkit::NameRows());

// The manifest, read as elements: for a tag, the attributes of each element
// and its text.  Enough for the one file it reads; not a general XML reader.
struct Element {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // up to the next tag
    const std::string* attribute(const std::string& name) const {
        for (const auto& attribute : attributes) {
            if (attribute.first == name)
                return &attribute.second;
        }
        return nullptr;
    }
};

std::vector<Element> elements(const std::string& xml, const std::string& tag) {
    std::vector<Element> found;
    for (size_t at = xml.find("<" + tag); at != std::string::npos;
         at = xml.find("<" + tag, at + 1)) {
        const size_t after = at + 1 + tag.size();
        if (after >= xml.size() ||
            (xml[after] != ' ' && xml[after] != '\n' && xml[after] != '/' && xml[after] != '>'))
            continue;
        const size_t end = xml.find('>', after);
        if (end == std::string::npos)
            break;
        Element element;
        element.tag = tag;
        const std::string inside = xml.substr(after, end - after);
        for (size_t i = 0; i < inside.size();) {
            const size_t equals = inside.find('=', i);
            if (equals == std::string::npos)
                break;
            size_t nameStart = inside.find_first_not_of(" \r\n\t", i);
            const std::string name = inside.substr(nameStart, equals - nameStart);
            const size_t open = inside.find('"', equals);
            const size_t close = open == std::string::npos ? open : inside.find('"', open + 1);
            if (close == std::string::npos)
                break;
            element.attributes.emplace_back(name, inside.substr(open + 1, close - open - 1));
            i = close + 1;
        }
        if (inside.empty() || inside.back() != '/') {
            const size_t next = xml.find('<', end);
            element.text = xml.substr(end + 1, next == std::string::npos ? next : next - end - 1);
        }
        found.push_back(element);
    }
    return found;
}

struct ManifestRow {
    testkit::RowName name;
    const char* within;    // only inside this element; nullptr: anywhere
    const char* tag;       // some element of this tag has
    const char* attribute; // this attribute; nullptr: this text
    const char* value;
};

const char dependency[] = "dependentAssembly";
const char settings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const char settings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";

const ManifestRow manifestRows[] = {
    // Version 6 of the common controls, for this processor, in any language.
    {"common_controls_type", dependency, "assemblyIdentity", "type", "win32"},
    {"common_controls_name", dependency, "assemblyIdentity", "name",
     "Microsoft.Windows.Common-Controls"},
    {"common_controls_version", dependency, "assemblyIdentity", "version", "6.0.0.0"},
    {"common_controls_amd64", dependency, "assemblyIdentity", "processorArchitecture", "amd64"},
    {"common_controls_public_key_token", dependency, "assemblyIdentity", "publicKeyToken",
     "6595b64144ccf1df"},
    {"common_controls_any_language", dependency, "assemblyIdentity", "language", "*"},
    // The caller's privileges.
    {"execution_level_as_invoker", "requestedPrivileges", "requestedExecutionLevel", "level",
     "asInvoker"},
    {"execution_level_no_ui_access", "requestedPrivileges", "requestedExecutionLevel", "uiAccess",
     "false"},
    // Each Windows the program is made for, 7 to 11.
    {"supported_os_windows_7", "compatibility", "supportedOS", "Id",
     "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
    {"supported_os_windows_8", "compatibility", "supportedOS", "Id",
     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
    {"supported_os_windows_8_1", "compatibility", "supportedOS", "Id",
     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
    {"supported_os_windows_10_11", "compatibility", "supportedOS", "Id",
     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    // DPI awareness: the older entry and the newer one, each in its namespace.
    {"dpi_aware_namespace", "windowsSettings", "dpiAware", "xmlns", settings2005},
    {"dpi_aware", "windowsSettings", "dpiAware", nullptr, "true"},
    {"dpi_awareness_namespace", "windowsSettings", "dpiAwareness", "xmlns", settings2016},
    {"dpi_awareness", "windowsSettings", "dpiAwareness", nullptr, "PerMonitorV2, System"},
};

class ManifestEntry : public testing::TestWithParam<ManifestRow> {};

TEST_P(ManifestEntry, IsPresent) {
    const ManifestRow& want = GetParam();
    const testkit::RowScope row(want);
    ASSERT_NE(exe(), nullptr);
    std::string text = manifestText(1, english);
    ASSERT_FALSE(text.empty()) << "no manifest 1 in language " << languageText(english);
    if (want.within != nullptr) {
        const size_t begin = text.find(std::string("<") + want.within);
        const size_t end = text.find(std::string("</") + want.within + ">");
        ASSERT_NE(begin, std::string::npos) << "no <" << want.within << ">";
        ASSERT_NE(end, std::string::npos) << "no </" << want.within << ">";
        text = text.substr(begin, end - begin);
    }
    const std::vector<Element> found = elements(text, want.tag);
    ASSERT_FALSE(found.empty()) << "no <" << want.tag << "> in the manifest"
                                << (want.within ? std::string(" inside <") + want.within + ">"
                                                : std::string());
    std::string seen;
    for (const Element& element : found) {
        const std::string* value =
            want.attribute != nullptr ? element.attribute(want.attribute) : &element.text;
        if (value != nullptr && *value == want.value)
            return;
        seen += (seen.empty() ? "" : ", ") + (value ? "\"" + *value + "\"" : "none");
    }
    ADD_FAILURE() << "<" << want.tag << "> "
                  << (want.attribute ? std::string(want.attribute) : std::string("text")) << ": \""
                  << want.value << "\" expected; the manifest has " << seen;
}

INSTANTIATE_TEST_SUITE_P(Entries, ManifestEntry, testing::ValuesIn(manifestRows),
                         testkit::NameRows());

struct ResourceRow {
    testkit::RowName name;
    Entry entry;
};

const ResourceRow resourceRows[] = {
    {"dialog_template", {dialogType, contract::dialogId, neutral}},
    {"application_icon_group", {iconGroupType, contract::appIconGroup, neutral}},
    {"small_icon_group", {iconGroupType, contract::smallIconGroup, neutral}},
    {"version_block", {versionType, 1, english}},
    {"manifest", {manifestType, 1, english}},
};

class Resource : public testing::TestWithParam<ResourceRow> {};

TEST_P(Resource, IsInTheFile) {
    const testkit::RowScope row(GetParam());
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

INSTANTIATE_TEST_SUITE_P(Resources, Resource, testing::ValuesIn(resourceRows), testkit::NameRows());

TEST(ResourceList, HoldsNothingElse) {
    ASSERT_NE(exe(), nullptr);
    std::set<Entry> allowed;
    for (const ResourceRow& row : resourceRows)
        allowed.insert(row.entry);
    for (const IconRow& row : iconRows) {
        bool found = false;
        for (const IconEntry& e : iconGroup(row.group, neutral, found))
            allowed.insert({iconType, e.id, neutral});
    }
    for (const Entry& e : resourcesInFile())
        if (allowed.count(e) == 0)
            ADD_FAILURE() << "unexpected " << show(e);
}

} // namespace

#include "resource_reader.h"

#include "testkit_drive.h"

#include <cstdio>
#include <cstring>

namespace resources {

HMODULE exe() {
    static HMODULE module =
        LoadLibraryExA(testkit::builtProgramPath().c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

Blob findResource(WORD type, WORD id, WORD language) {
    Blob blob;
    HRSRC found = FindResourceExW(exe(), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language);
    if (found == nullptr)
        return blob;
    blob.data = static_cast<const BYTE*>(LockResource(LoadResource(exe(), found)));
    blob.size = SizeofResource(exe(), found);
    return blob;
}

template <typename T> T Reader::take() {
    T value{};
    if (at_ + sizeof value > blob_.size) {
        ok_ = false;
        return value;
    }
    std::memcpy(&value, blob_.data + at_, sizeof value);
    at_ += sizeof value;
    return value;
}

BYTE Reader::byte() {
    return take<BYTE>();
}

WORD Reader::word() {
    return take<WORD>();
}

DWORD Reader::dword() {
    return take<DWORD>();
}

std::wstring Reader::textOrOrdinal(WORD& ordinal) {
    const WORD first = word();
    ordinal = first == 0xFFFF ? word() : 0;
    return first == 0xFFFF ? std::wstring() : textFrom(first);
}

std::wstring Reader::textFrom(WORD c) {
    std::wstring value;
    for (; ok_ && c != 0; c = word())
        value += static_cast<wchar_t>(c);
    return value;
}

contract::Rect readRect(Reader& reader) {
    contract::Rect r;
    r.x = reader.coordinate();
    r.y = reader.coordinate();
    r.cx = reader.coordinate();
    r.cy = reader.coordinate();
    return r;
}

Template readTemplate(WORD id, WORD language) {
    Template t;
    const Blob blob = findResource(dialogType, id, language);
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

std::string languagesOf(WORD type, WORD id) {
    std::string languages;
    EnumResourceLanguagesW(
        exe(), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id),
        [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) -> BOOL {
            std::string& text = *reinterpret_cast<std::string*>(found);
            if (!text.empty())
                text += ' ';
            text += languageText(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

std::vector<IconEntry> iconGroup(WORD group, WORD language, bool& found) {
    std::vector<IconEntry> entries;
    const Blob blob = findResource(iconGroupType, group, language);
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

std::string manifestText(WORD id, WORD language) {
    const Blob blob = findResource(manifestType, id, language);
    return blob.data ? std::string(reinterpret_cast<const char*>(blob.data), blob.size) : "";
}

std::string show(const Entry& e) {
    return "type " + std::to_string(std::get<0>(e)) + " id " + std::to_string(std::get<1>(e)) +
           " language " + languageText(std::get<2>(e));
}

namespace {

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

} // namespace

std::set<Entry> resourcesInFile() {
    std::set<Entry> found;
    EnumResourceTypesW(exe(), onType, reinterpret_cast<LONG_PTR>(&found));
    return found;
}

} // namespace resources

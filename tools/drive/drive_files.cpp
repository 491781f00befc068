#include "drive_files.h"

#include "drive_program.h"
#include "lang_handle.h"

#include <objbase.h>

namespace drive {

namespace {

std::string environmentValue(const char* name) {
    char buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The full, long form of `path` (the temp folder may come in its 8.3 form).
std::string fullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return path;
    char longForm[MAX_PATH];
    const DWORD longLength = GetLongPathNameA(full, longForm, sizeof longForm);
    return longLength > 0 && longLength < sizeof longForm ? std::string(longForm, longLength)
                                                          : std::string(full, length);
}

// `folder` in wide form, without a trailing backslash.
void removeWideTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    LngFind search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &entry) != FALSE) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            removeWideTree(path);
        } else {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    search.reset(); // a folder being searched cannot go
    RemoveDirectoryW(folder.c_str());
}

} // namespace

std::wstring widen(const std::string& text) {
    std::wstring wide;
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length > 1) {
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
        wide.resize(static_cast<size_t>(length - 1));
    }
    return wide;
}

std::string narrow(const wchar_t* text, int length) {
    if (length <= 0)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &result[0], bytes, nullptr, nullptr);
    return result;
}

std::string narrow(const std::wstring& text) {
    return narrow(text.c_str(), static_cast<int>(text.size()));
}

std::wstring extendedPath(const std::string& path) {
    std::wstring wide = widen(path);
    const bool fromDrive =
        wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    if (!fromDrive)
        return wide;
    for (wchar_t& c : wide) { // the \\?\ form takes no forward slashes
        if (c == L'/')
            c = L'\\';
    }
    return L"\\\\?\\" + wide;
}

std::string folderOf(const std::string& path) {
    // From the end, so that a trail byte 0x5C of a double-byte character is
    // never taken for a separator, the path is split in wide form.
    const std::wstring wide = widen(path);
    const size_t slash = wide.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : narrow(wide.substr(0, slash + 1));
}

std::string withBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

bool readFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    const LngFile file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes->append(chunk, read);
    return true;
}

std::string readFile(const std::string& path) {
    std::string content;
    readFile(path, &content);
    return content;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    const LngFile file(CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(file.get(), bytes.data(),
                                               static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

bool copyFile(const std::string& from, const std::string& to) {
    return CopyFileW(extendedPath(from).c_str(), extendedPath(to).c_str(), FALSE) != FALSE;
}

bool makeFolder(const std::string& path) {
    return CreateDirectoryW(extendedPath(path).c_str(), nullptr) != FALSE;
}

void removeTree(const std::string& folder) {
    std::wstring path = extendedPath(folder);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    if (!path.empty())
        removeWideTree(path);
}

std::string testExeFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return folderOf(std::string(path, length < sizeof path ? length : 0));
}

std::string builtProgramPath() {
    const std::string configured = environmentValue("LANGSELECT_EXE");
    return fullPath(configured.empty() ? testExeFolder() + "..\\..\\langselect.exe" : configured);
}

std::string fixturePath(const std::string& name) {
    const std::string configured = environmentValue("LANGSELECT_FIXTURES");
    const std::string folder =
        configured.empty() ? testExeFolder() + "..\\fixtures\\" : withBackslash(configured);
    return fullPath(folder + name + ".dll");
}

std::string freshGuid() {
    GUID guid;
    wchar_t text[64];
    if (CoCreateGuid(&guid) < 0 || StringFromGUID2(guid, text, 64) == 0)
        return std::string();
    return narrow(text, lstrlenW(text));
}

bool isRegistryGuid(const std::string& text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::string keyOf(const std::string& content) {
    std::string key;
    const size_t longest = program::textSize - 1;
    for (size_t i = 0; i < content.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        if (c < 0x20 || c >= 0x80)
            break;
        key += static_cast<char>(c);
    }
    return key.size() >= program::guideKeyMinLength ? key : std::string();
}

} // namespace drive

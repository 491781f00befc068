/*
 * Runs a program from outside, as a user would, and reports what it showed and returned. An
 * Installation gives a test a temporary folder with a copy of the program; the file and registry
 * helpers seed its input, and run() starts it and passes the process to watch(), which polls for
 * new visible windows and hands each to a handler that inspects and answers it. Set-up helpers
 * share one failure count, which run() checks before starting anything, so installations and
 * values must be made first. Destructors put back files and registry values. Messages to the
 * program's windows carry a timeout, so a hung program fails a test without blocking it.
 */
#include "lng_harness.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <set>
#include <sstream>
#include <utility>

namespace lng {

// Used under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. It lies below vendorKey, so deleting
// that key takes the per-user settings with it.
const char settingsKey[] = "SOFTWARE\\KAVLO\\Language";

// expectErrorBox compares the whole box text, so a single changed letter in these strings makes a
// test fail.
const char uniqueKeyFailed[] = "Error when generating unique registry key!";
const char noPackInstalled[] = "No language pack instaled!";
const char writeExtensionFailed[] = "Error when writing extension to registry!";

namespace {

const char vendorKey[] = "SOFTWARE\\KAVLO";

// Set-up failures so far; run() refuses to start the program after a new one.
unsigned setupFailures = 0;

// Reports a failure of the set-up, its parts streamed one after the other.
template <typename... Parts> void setupFailed(const Parts&... parts) {
    std::ostringstream message;
    (message << ... << parts);
    // Only the count goes up here, and the test carries on; run() notices the change later.
    ++setupFailures;
    ADD_FAILURE() << message.str();
}

// Empty when the variable is unset, empty or too long, which callers read as "not configured". For
// a value that does not fit, Windows returns the size needed, which is not below the buffer size.
std::string environmentValue(const char* name) {
    char buffer[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// An empty folder stays empty; a lone backslash would turn it into the root of the current drive.
std::string withBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// Keeps the final separator, so a file name can be appended directly: "C:\a\b.exe" gives "C:\a\".
// A bare file name gives an empty string, which run() passes on as "no working folder given".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes the path absolute, then expands short 8.3 names. The second step works only for something
// that exists, so a missing file keeps its absolute form, and a path too long for the buffer comes
// back as given.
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

std::string narrow(const wchar_t* text, int length) {
    if (length <= 0)
        return std::string();
    // The length is passed explicitly and leaves out the terminator, so neither call counts or
    // writes a NUL and the result has exactly this many bytes.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &result[0], bytes, nullptr, nullptr);
    return result;
}

// The key text as the program reads it from a guide file: the bytes up to the
// first one below 0x20 or at 0x80 and above, at most 255, at least 10.
std::string keyOf(const std::string& content) {
    std::string key;
    for (size_t i = 0; i < content.size() && i < 255; ++i) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        if (c < 0x20 || c >= 0x80)
            break;
        key += static_cast<char>(c);
    }
    // An empty result means "no key", and the clean-up skips it. For example, "{1234567}" followed
    // by a line break stops at the break with nine characters, one too few.
    return key.size() >= 10 ? key : std::string();
}

// `folder` in wide form, without a trailing backslash.
void removeWideTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    // If the folder does not exist the search is invalid, the loop is skipped and the removal at
    // the end simply fails.
    LngFind search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &entry) != FALSE) {
        const std::wstring name = entry.cFileName;
        // Every folder lists itself and its parent; following them would take the recursion out of
        // this tree.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            removeWideTree(path);
        } else {
            // DeleteFileW refuses read-only files, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    search.reset(); // a folder being searched cannot go
    RemoveDirectoryW(folder.c_str());
}

// The registry calls below close every key they open on every path.
LngKey openKey(HKEY parent, const char* name, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name, 0, access, &key) != ERROR_SUCCESS)
        return LngKey();
    return LngKey(key);
}

// Opens `name` with all access, making it (with `options`) when missing.
LngKey createKey(HKEY parent, const char* name, DWORD options, LONG* status) {
    // The options count only when the key is really made: Windows opens an existing key as it is
    // and ignores them. A caller that needs a volatile key must therefore delete the old one
    // first.
    HKEY key = nullptr;
    *status =
        RegCreateKeyExA(parent, name, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (*status != ERROR_SUCCESS)
        return LngKey();
    return LngKey(key);
}

// Exactly `bytes`: a byte that is not NUL follows them, so no terminator slips in.
LONG setValue(HKEY key, const std::string& name, DWORD type, const std::string& bytes) {
    const std::string data = bytes + "!";
    return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(bytes.size()));
}

// Value `name` of the settings key under `root`, its bytes as stored.
bool readSettingsValue(HKEY root, const std::string& name, DWORD* type, std::string* bytes) {
    // Cleared first, so a missing key or value leaves no bytes of an earlier call behind.
    bytes->clear();
    const LngKey settings = openKey(root, settingsKey, KEY_READ);
    if (!settings.valid())
        return false;
    DWORD size = 0;
    // This first call asks for the type and size alone. `type` may be null when the caller does
    // not care, as in readUserValue.
    if (RegQueryValueExA(settings.get(), name.c_str(), nullptr, type, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    bytes->resize(size);
    // A value may exist with no data at all; that is a success with empty bytes, and there is no
    // buffer to read into.
    if (size > 0 && RegQueryValueExA(settings.get(), name.c_str(), nullptr, type,
                                     reinterpret_cast<BYTE*>(&(*bytes)[0]), &size) != ERROR_SUCCESS)
        return false;
    bytes->resize(size);
    return true;
}

// A missing key or value is not an error here: the aim is that the value is gone, and clean-up
// calls this without knowing whether it was ever written.
void deleteSettingsValue(HKEY root, const std::string& name) {
    const LngKey settings = openKey(root, settingsKey, KEY_SET_VALUE);
    if (settings.valid())
        RegDeleteValueA(settings.get(), name.c_str());
}

} // namespace

// ---- Locations ----------------------------------------------------------------

std::string testExeFolder() {
    char path[MAX_PATH];
    // A path that does not fit returns the full buffer size; it is then treated as empty and not
    // used cut short.
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return folderOf(std::string(path, length < sizeof path ? length : 0));
}

std::string builtProgramPath() {
    const std::string configured = environmentValue("LANGSELECT_EXE");
    // The default lies two folders above the test program: tests in "C:\out\tests\bin\" look for
    // "C:\out\langselect.exe". fullPath also resolves the ".." parts.
    return fullPath(configured.empty() ? testExeFolder() + "..\\..\\langselect.exe" : configured);
}

// `name` comes without its extension. By default the fixtures folder sits beside the folder of the
// test program.
std::string fixturePath(const std::string& name) {
    const std::string configured = environmentValue("LANGSELECT_FIXTURES");
    const std::string folder =
        configured.empty() ? testExeFolder() + "..\\fixtures\\" : withBackslash(configured);
    return fullPath(folder + name + ".dll");
}

// Asks Windows for the name, so the expected text follows the system the tests run on and is not
// fixed here.
std::string languageName(WORD language) {
    char name[128] = {};
    VerLanguageNameA(language, name, sizeof name);
    name[sizeof name - 1] = '\0';
    return name;
}

// ---- Files and keys ---------------------------------------------------------------------

std::wstring widen(const std::string& text) {
    std::wstring wide;
    // With -1 as length the count includes the terminator: "ab" gives 3, and the last resize cuts
    // it back to 2. A count of 1 is an empty text and 0 a failure; both return an empty string.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length > 1) {
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
        wide.resize(static_cast<size_t>(length - 1));
    }
    return wide;
}

// The prefix lifts the MAX_PATH limit, so tests can use very long paths. It also turns off
// Windows' own path clean-up, so "C:/a/b" must become "\\?\C:\a\b" here. Relative and network
// paths cannot take this prefix and pass through unchanged.
std::wstring extendedPath(const std::string& path) {
    std::wstring wide = widen(path);
    const bool fromDrive =
        wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    if (!fromDrive)
        return wide;
    // The \\?\ form takes no forward slashes.
    for (wchar_t& c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    return L"\\\\?\\" + wide;
}

bool readFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    // Sharing for writing lets a test read a file that another process still has open for writing.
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

// A missing file and an empty one look the same here; use the other overload to tell them apart.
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
    // Empty content needs no write: the file has already been made or cut to nothing, and
    // `written` stays 0, which equals the size.
    const BOOL ok = bytes.empty() || WriteFile(file.get(), bytes.data(),
                                               static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

bool copyFile(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing file.
    return CopyFileW(extendedPath(from).c_str(), extendedPath(to).c_str(), FALSE) != FALSE;
}

bool makeFolder(const std::string& path) {
    // Fails when the folder already exists. The Installation constructor relies on this to claim a
    // name nobody else has.
    return CreateDirectoryW(extendedPath(path).c_str(), nullptr) != FALSE;
}

void removeTree(const std::string& folder) {
    std::string path = folder;
    // removeWideTree adds its own backslash before each name, so trailing separators go first. A
    // path of nothing but separators ends up empty and removes nothing.
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (!path.empty())
        removeWideTree(extendedPath(path));
}

std::string freshGuid() {
    GUID guid;
    wchar_t text[64];
    if (CoCreateGuid(&guid) < 0 || StringFromGUID2(guid, text, 64) == 0) {
        // The caller gets an empty key, but the failure is counted, so the next run() does not
        // start the program with it.
        setupFailed("no GUID could be made");
        return std::string();
    }
    return narrow(text, lstrlenW(text));
}

bool isRegistryGuid(const std::string& text) {
    // Two braces and 36 characters between them make 38.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        // Groups of 8, 4, 4, 4 and 12 digits starting at index 1 put the dashes at 9, 14, 19 and
        // 24. Lower-case digits are refused, as the form written by StringFromGUID2 has capitals.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// ---- Installation --------------------------------------------------------------------------

Installation::Installation(std::string stem) : stem_(std::move(stem)) {
    // Shared by all installations of this process. Together with the process id it keeps test
    // programs that run side by side in different folders.
    static unsigned counter = 0;
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    const std::string base = withBackslash(fullPath(std::string(temp, length)));
    // A folder left by an earlier process with the same id makes one attempt fail, and the next
    // number is tried.
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
        const std::string candidate = base + "lngtest-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++counter);
        if (lng::makeFolder(candidate))
            folder_ = candidate + "\\";
    }
    if (folder_.empty()) {
        // Without a folder the object stays empty; the counted failure keeps run() from using it.
        setupFailed("no installation folder could be made under ", base);
        return;
    }
    program_ = folder_ + "langselect.exe";
    const std::string built = builtProgramPath();
    if (!copyFile(built, program_))
        setupFailed("cannot copy ", built, " (set LANGSELECT_EXE)");
}

Installation::~Installation() {
    // The program may have written a key of its own into the guide file. It must be read before
    // the folder goes, or its registry value would stay behind.
    keys_.push_back(currentKey());
    for (const std::string& key : keys_) {
        if (!key.empty())
            deleteUserValue(key);
    }
    if (!folder_.empty())
        removeTree(folder_);
}

std::string Installation::writeFreshKey(const std::string& fileName) {
    const std::string key = freshGuid();
    // Remembered before anything is written, so the destructor deletes the value stored under this
    // key even if the guide file is replaced later.
    keys_.push_back(key);
    writeGuide(key, fileName);
    return key;
}

void Installation::writeGuide(const std::string& bytes, const std::string& fileName) {
    // The key about to be overwritten may already name a registry value, and after the write it
    // could no longer be found.
    keys_.push_back(currentKey());
    writeFile(fileName.empty() ? stem_ + ".lng" : fileName, bytes);
}

std::string Installation::readGuide() const {
    return readFile(guidePath());
}

std::string Installation::currentKey() const {
    // Read from disk on each call, so it shows what the program has done to the file since.
    return keyOf(readGuide());
}

void Installation::copyFixture(const std::string& fixture, const std::string& fileName) {
    const std::string source = fixturePath(fixture);
    if (!copyFile(source, path(fileName)))
        setupFailed("cannot copy fixture ", source, " to ", fileName, " (set LANGSELECT_FIXTURES)");
}

void Installation::writeFile(const std::string& fileName, const std::string& bytes) {
    // The lng:: is needed: inside the class the plain name means this member and not the free
    // function.
    if (!lng::writeFile(path(fileName), bytes))
        setupFailed("cannot write ", path(fileName));
}

void Installation::makeFolder(const std::string& name) {
    if (!lng::makeFolder(path(name)))
        setupFailed("cannot make folder ", path(name));
}

// ---- Registry --------------------------------------------------------------------------------

bool readUserValue(const std::string& key, std::string* text) {
    text->clear();
    // The value's type is not checked. The text ends at the first NUL, so the stored bytes "de\0"
    // read as "de"; with no NUL all bytes are kept.
    std::string bytes;
    if (!readSettingsValue(HKEY_CURRENT_USER, key, nullptr, &bytes))
        return false;
    *text = bytes.substr(0, bytes.find('\0'));
    return true;
}

std::string storedValue(const std::string& key) {
    std::string value;
    // The marker keeps a missing value apart from one that holds an empty text, and reads well in
    // a failed comparison.
    return readUserValue(key, &value) ? value : "(none)";
}

void setUserValue(const std::string& key, const std::string& text) {
    // The terminator is added here because setValue stores exactly the bytes it is given.
    const LONG status = writeSettingsValue(HKEY_CURRENT_USER, key, REG_SZ, text + '\0');
    if (status != ERROR_SUCCESS)
        setupFailed("cannot set the per-user value ", key, " (error ", status, ")");
}

void deleteUserValue(const std::string& key) {
    deleteSettingsValue(HKEY_CURRENT_USER, key);
}

LONG writeSettingsValue(HKEY root, const std::string& name, DWORD type, const std::string& bytes) {
    LONG status = ERROR_SUCCESS;
    // Makes the settings key when missing. Windows refuses a lasting key below a volatile one, so
    // under an active VolatileVendorKey making the per-user key fails and that error is returned.
    const LngKey settings = createKey(root, settingsKey, REG_OPTION_NON_VOLATILE, &status);
    return settings.valid() ? setValue(settings.get(), name, type, bytes) : status;
}

MachineValue::MachineValue(std::string name) : name_(std::move(name)) {
    // Type and raw bytes are both kept, so a value that is no string, or has no terminator, goes
    // back exactly as it was.
    existed_ = readSettingsValue(HKEY_LOCAL_MACHINE, name_, &type_, &saved_);
}

MachineValue::~MachineValue() {
    if (existed_)
        writeSettingsValue(HKEY_LOCAL_MACHINE, name_, type_, saved_);
    else
        remove();
}

void MachineValue::set(const std::string& text) {
    setBytes(text + '\0');
}

void MachineValue::setBytes(const std::string& bytes) {
    // Stores the bytes as REG_SZ without adding a terminator, so a test can set up a string that
    // lacks one; set() adds it for the ordinary case.
    const LONG status = writeSettingsValue(HKEY_LOCAL_MACHINE, name_, REG_SZ, bytes);
    if (status != ERROR_SUCCESS)
        setupFailed("cannot set HKLM value ", name_, " (error ", status, ")");
}

void MachineValue::remove() {
    deleteSettingsValue(HKEY_LOCAL_MACHINE, name_);
}

// A registry key with its values and subkeys, as saved by VolatileVendorKey.
struct VolatileVendorKey::Tree {
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::string, Tree>> subkeys;

    // Copies the key depth first. It returns false only when the key itself cannot be opened; a
    // value or subkey that cannot be read is left out of the copy.
    static bool save(HKEY parent, const std::string& name, Tree* tree) {
        const LngKey key = openKey(parent, name.c_str(), KEY_READ);
        if (!key.valid())
            return false;
        // The lengths are the longest found in this key, without the terminator for names, hence
        // the + 1 on each buffer below.
        DWORD subkeyCount = 0, subkeyLength = 0, valueCount = 0, nameLength = 0, dataLength = 0;
        RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeyCount, &subkeyLength, nullptr,
                         &valueCount, &nameLength, &dataLength, nullptr, nullptr);
        for (DWORD i = 0; i < valueCount; ++i) {
            std::string valueName(nameLength + 1, '\0');
            // Reset in each round, since the call replaces it with the length of the name it
            // found.
            DWORD valueNameLength = nameLength + 1;
            Value value{std::string(), 0, std::string(dataLength + 1, '\0')};
            DWORD size = dataLength + 1;
            if (RegEnumValueA(key.get(), i, &valueName[0], &valueNameLength, nullptr, &value.type,
                              reinterpret_cast<BYTE*>(&value.data[0]), &size) != ERROR_SUCCESS)
                continue;
            value.name = valueName.substr(0, valueNameLength);
            value.data.resize(size);
            tree->values.push_back(std::move(value));
        }
        for (DWORD i = 0; i < subkeyCount; ++i) {
            std::string subkeyName(subkeyLength + 1, '\0');
            DWORD length = subkeyLength + 1;
            if (RegEnumKeyExA(key.get(), i, &subkeyName[0], &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
                continue;
            subkeyName.resize(length);
            Tree subtree;
            if (save(key.get(), subkeyName, &subtree))
                tree->subkeys.emplace_back(subkeyName, std::move(subtree));
        }
        return true;
    }

    // Makes the key before its subkeys, which need it as their parent. Everything comes back as
    // lasting keys, and one that cannot be made is reported and its branch skipped.
    void put(HKEY parent, const std::string& name) const {
        LONG status = ERROR_SUCCESS;
        const LngKey key = createKey(parent, name.c_str(), REG_OPTION_NON_VOLATILE, &status);
        if (!key.valid()) {
            setupFailed("cannot restore registry key ", name);
            return;
        }
        for (const Value& value : values)
            setValue(key.get(), value.name, value.type, value.data);
        for (const auto& subkey : subkeys)
            subkey.second.put(key.get(), subkey.first);
    }
};

VolatileVendorKey::VolatileVendorKey() {
    auto tree = std::make_unique<Tree>();
    // saved_ stays null when the key did not exist, and restore() then only deletes.
    if (Tree::save(HKEY_CURRENT_USER, vendorKey, tree.get()))
        saved_ = std::move(tree);
    // The old key must go first, or the create call would open it and ignore the volatile option.
    RegDeleteTreeA(HKEY_CURRENT_USER, vendorKey);
    LONG status = ERROR_SUCCESS;
    const LngKey key = createKey(HKEY_CURRENT_USER, vendorKey, REG_OPTION_VOLATILE, &status);
    // Set even if the key could not be made, as the old one is already deleted and must still be
    // put back.
    active_ = true;
    if (!key.valid())
        setupFailed("cannot make a volatile HKCU\\", vendorKey, " (error ", status, ")");
}

VolatileVendorKey::~VolatileVendorKey() {
    restore();
}

void VolatileVendorKey::restore() {
    if (!active_)
        return;
    // Cleared first, so a test may restore early and the destructor then does nothing.
    active_ = false;
    // Removes the volatile key and all written into it; otherwise put() would reopen it and leave
    // its stray values among the old ones.
    RegDeleteTreeA(HKEY_CURRENT_USER, vendorKey);
    if (saved_)
        saved_->put(HKEY_CURRENT_USER, vendorKey);
}

// ---- Windows -----------------------------------------------------------------------------------

namespace {

constexpr UINT messageTimeoutMs = 5000;
// Control id under which this code looks for the text of a message box.
constexpr int messageStaticId = 0xFFFF;

std::string className(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Returns 0 both for a reply of 0 and for a message that timed out or could not be sent; pass `ok`
// where the difference matters.
LRESULT sendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* ok = nullptr) {
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                                             messageTimeoutMs, &result);
    if (ok != nullptr)
        *ok = sent != 0;
    return sent != 0 ? static_cast<LRESULT>(result) : 0;
}

HWND findIcon(HWND box) {
    struct Search {
        HWND found;
    } search = {nullptr};
    EnumChildWindows(
        box,
        [](HWND child, LPARAM context) -> BOOL {
            // The type is one number in the low bits of the style, so it is masked out before the
            // comparison and other style flags do not disturb it.
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (lstrcmpiA(className(child).c_str(), "Static") == 0 &&
                (style & SS_TYPEMASK) == SS_ICON) {
                reinterpret_cast<Search*>(context)->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Red pixels on the screen inside `window`'s rectangle.
int countRedPixels(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return 0;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return 0;
    // Copies from the screen and not from the window, so it counts what is really displayed.
    // Anything lying over the window is counted instead.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first. With 32 bits per pixel rows have no padding, so
    // one pointer can walk through the whole picture.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int red = 0;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        // GDI may hold drawing calls back; the bits are complete only after this.
        GdiFlush();
        const BYTE* pixel = static_cast<const BYTE*>(bits); // B, G, R, x
        for (int i = 0; i < width * height; ++i, pixel += 4) {
            // Pure red (255, 0, 0) counts; white does not, since its green and blue are far above
            // 96.
            if (pixel[2] >= 160 && pixel[1] <= 96 && pixel[0] <= 96)
                ++red;
        }
        // A bitmap still selected into a device context cannot be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return red;
}

} // namespace

WindowKind classify(HWND window) {
    // Message boxes and the selection dialog share this class, so the controls inside decide: the
    // list box marks the dialog, the message text an error box.
    if (className(window) != "#32770")
        return WindowKind::Other;
    HWND list = GetDlgItem(window, 1001);
    if (list != nullptr && lstrcmpiA(className(list).c_str(), "ListBox") == 0)
        return WindowKind::Dialog;
    if (GetDlgItem(window, messageStaticId) != nullptr)
        return WindowKind::ErrorBox;
    return WindowKind::Other;
}

std::string windowText(HWND window) {
    // Sends the messages itself because GetWindowText does not fetch the text of a control in
    // another process. If the window does not answer, the length is 0 and the result is empty.
    const LRESULT length = sendTimed(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        sendTimed(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    return narrow(text.c_str(), static_cast<int>(copied));
}

bool isShown(HWND window) {
    return IsWindow(window) && IsWindowVisible(window);
}

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of 0, and once more after the last pause.
bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        // Sleeps at most 10 ms, less when input arrives for this thread.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

ErrorBoxView readErrorBox(HWND box) {
    ErrorBoxView view;
    view.caption = windowText(box);
    view.text = windowText(GetDlgItem(box, messageStaticId));
    view.hasOk = GetDlgItem(box, IDOK) != nullptr;
    HWND icon = findIcon(box);
    if (icon != nullptr) {
        // Other tests may have windows on the same screen: raise the box.
        SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The box may exist before it is painted, so the count is repeated until enough red shows.
        // The last count stays in the view even when time runs out, and expectErrorBox then
        // reports it.
        waitFor([&] { return (view.redPixels = countRedPixels(icon)) >= errorIconMinRedPixels; },
                3000);
    }
    return view;
}

// `message` must have its placeholders filled in already. The program's path appears twice, once
// in each module line.
std::string expectedErrorText(const std::string& message, const std::string& programPath) {
    return message + "\nCurrent module:" + programPath +
           "\nBasePath extract from HINSTANCE = " + programPath + " (HINSTANCE=0)";
}

void expectErrorBox(const ErrorBoxView& box, const std::string& message,
                    const std::string& programPath) {
    // EXPECT and not ASSERT, so one run shows every difference.
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, expectedErrorText(message, programPath));
    EXPECT_GE(box.redPixels, errorIconMinRedPixels) << "no error icon on the screen";
    EXPECT_TRUE(box.hasOk);
}

DialogView readDialog(HWND dialog) {
    DialogView view;
    view.caption = windowText(dialog);
    HWND list = GetDlgItem(dialog, 1001);
    const LRESULT count = sendTimed(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // A bad index or a failed call gives a negative length, which is taken as 0 and leaves
        // room for the terminator alone.
        const LRESULT length = sendTimed(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        const LRESULT copied =
            sendTimed(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        view.entries.push_back(narrow(text.c_str(), static_cast<int>(copied)));
    }
    // -1 when no entry is selected.
    view.selected = static_cast<int>(sendTimed(list, LB_GETCURSEL, 0, 0));
    return view;
}

void selectEntry(HWND dialog, int index) {
    // Windows sends the dialog no notice of a selection made this way, unlike one made by a click.
    sendTimed(GetDlgItem(dialog, 1001), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void pressButton(HWND window, int id) {
    HWND button = GetDlgItem(window, id);
    // Posted, not sent: a click can close the window or open another one, and the handler has to
    // return before watch() can see that.
    if (button == nullptr || !PostMessageW(button, BM_CLICK, 0, 0))
        ADD_FAILURE() << "cannot press button " << id;
}

bool sendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool ok = false;
    sendTimed(window, message, wParam, lParam, &ok);
    // Tells whether the window handled the message in time; the reply itself is dropped.
    return ok;
}

bool drainDialogQueue(HWND dialog, int index) {
    HWND list = GetDlgItem(dialog, 1001);
    // Waits until the dialog has handled what was posted to it earlier. This message joins the end
    // of the same queue, so once it has cleared the selection, those before it have been taken
    // out. An entry must be selected beforehand, or the wait ends at once.
    if (list == nullptr || !PostMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0))
        return false;
    if (!waitFor([&] { return sendTimed(list, LB_GETCURSEL, 0, 0) == LB_ERR; }))
        return false;
    // Puts the selection at `index` before the test goes on, and checks that the list box agrees.
    return sendTimed(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == index;
}

// ---- Running ---------------------------------------------------------------------------------

namespace {

std::vector<HWND> visibleWindowsOf(DWORD processId) {
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search = {processId, {}};
    // Lists top-level windows only; controls inside them are not reported as windows of their own.
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            Search* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string describe(const SeenWindow& seen) {
    std::string text = "class " + seen.className + ", caption \"" + seen.caption + "\"";
    if (seen.kind == WindowKind::ErrorBox)
        text += ", box text \"" + windowText(GetDlgItem(seen.window, messageStaticId)) + "\"";
    if (seen.kind == WindowKind::Dialog)
        text += ", the selection dialog";
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

RunResult run(const std::string& program, const std::string& commandLine,
              const WindowHandler& onWindow, DWORD timeoutMs) {
    RunResult result;
    static unsigned setupFailuresSeen = 0;
    // A new failure blocks one run only. With 2 failures counted and 0 seen, this run is refused
    // and 2 is noted, so the next one starts unless another failure is added.
    if (setupFailures != setupFailuresSeen) {
        setupFailuresSeen = setupFailures;
        ADD_FAILURE() << "not run, the set-up failed: " << commandLine;
        return result;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessA takes a writable command line, so the text is copied and terminated.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const std::string folder = folderOf(program);
    // The program is named apart from the command line, so the test alone decides what the program
    // sees as its first argument.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
        return result;
    }
    LngProcess process(started.hProcess);
    LngThread thread(started.hThread);
    thread.reset(); // only the process is watched
    return watch(std::move(process), started.dwProcessId, commandLine, onWindow, timeoutMs);
}

RunResult watch(LngProcess process, DWORD processId, const std::string& commandLine,
                const WindowHandler& onWindow, DWORD timeoutMs) {
    RunResult result;
    result.started = true;

    // Each window is handled once, though it stays visible through many rounds.
    std::set<HWND> known;
    bool stop = false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!stop) {
        // Windows first, then the exit: a window shown just before the end is seen.
        for (HWND window : visibleWindowsOf(processId)) {
            if (!known.insert(window).second)
                continue;
            SeenWindow seen;
            seen.window = window;
            // Kind, class and caption are noted before the handler runs, as its answer may close
            // the window.
            seen.kind = classify(window);
            seen.className = className(window);
            seen.caption = windowText(window);
            result.windows.push_back(seen);
            // Without a handler every window is unexpected. Either way the failure ends the watch,
            // since the program would otherwise wait for an answer until the timeout.
            if (!onWindow || !onWindow(seen)) {
                ADD_FAILURE() << "unexpected window: " << describe(seen)
                              << "\n  command line: " << commandLine;
                stop = true;
                break;
            }
        }
        if (stop)
            break;
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
            result.exited = true;
            break;
        }
        // Looked at after the exit, so a program that has ended is not reported as timed out.
        if (GetTickCount64() >= deadline) {
            ADD_FAILURE() << "timed out after " << timeoutMs << " ms: " << commandLine;
            break;
        }
        // Pauses between rounds, but wakes as soon as the process ends.
        WaitForSingleObject(process.get(), 15);
    }
    if (!result.exited) {
        TerminateProcess(process.get(), 0xDEAD);
        // Ending a process takes a moment, and its file cannot be deleted until it is gone. The
        // exit code is then 0xDEAD, while `exited` stays false.
        WaitForSingleObject(process.get(), 5000);
    }
    GetExitCodeProcess(process.get(), &result.exitCode);
    return result;
}

RunResult run(const Installation& installation, const std::string& commandLine,
              const WindowHandler& onWindow, DWORD timeoutMs) {
    // Every {exe} becomes the full path of this installation's copy. Quotes are left to the
    // caller: "\"{exe}\" /silent" keeps a path with spaces in one piece.
    return run(installation.program(), replaceAll(commandLine, "{exe}", installation.program()),
               onWindow, timeoutMs);
}

WindowHandler acceptDialogWithOk(std::function<void(HWND dialog)> inspect) {
    // Captured by value, as the handler is used after this function has returned. Returning false
    // for any other window makes watch() fail the test.
    return [inspect](const SeenWindow& seen) {
        if (seen.kind != WindowKind::Dialog)
            return false;
        // Runs while the dialog is still open, so it can read the list or select an entry before
        // OK is pressed.
        if (inspect)
            inspect(seen.window);
        pressButton(seen.window, IDOK);
        return true;
    };
}

WindowHandler acceptErrorBox(std::function<void(const ErrorBoxView&)> inspect) {
    return [inspect](const SeenWindow& seen) {
        if (seen.kind != WindowKind::ErrorBox)
            return false;
        // The box is read only when someone looks at it, because waiting for its icon can take up
        // to three seconds.
        if (inspect)
            inspect(readErrorBox(seen.window));
        pressButton(seen.window, IDOK);
        return true;
    };
}

// ---- The display -------------------------------------------------------------------------------

bool displayWorks(std::string* why) {
    DWORD threadId = 0;
    // MessageBoxA blocks until it is answered, so it gets a thread of its own while this one looks
    // for the box and presses OK.
    const LngThread thread(CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            return static_cast<DWORD>(
                MessageBoxA(nullptr, "display check", "display check", MB_OK));
        },
        nullptr, 0, &threadId));
    if (!thread.valid()) {
        *why = "no thread for the display check";
        return false;
    }
    HWND box = nullptr;
    const bool appeared = waitFor(
        [&] {
            EnumThreadWindows(
                threadId,
                [](HWND window, LPARAM found) -> BOOL {
                    if (!IsWindowVisible(window))
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&box));
            // Also stops when the thread has ended: the call then returned without showing a box
            // that was seen, and `appeared` is true while `box` stays null.
            return box != nullptr || WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
        },
        15000);
    bool works = false;
    if (box != nullptr) {
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        works = WaitForSingleObject(thread.get(), 5000) == WAIT_OBJECT_0;
        if (!works)
            *why = "the check's message box did not close";
    } else {
        *why = appeared ? "MessageBoxA returned at once: no working display (run the tests "
                          "through scripts/test.sh, which starts Xvfb)"
                        : "the check's message box never appeared";
    }
    // Last resort for a box that never appeared or would not close.
    if (WaitForSingleObject(thread.get(), 0) != WAIT_OBJECT_0)
        TerminateThread(thread.get(), 1);
    return works;
}

namespace {

class DisplayGuard : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string why;
        // A fatal failure in a global environment keeps GoogleTest from running the tests, so a
        // missing display gives one clear message and not a failure in each.
        if (!displayWorks(&why))
            FAIL() << why;
    }
};

// Registers the check during static initialisation, before the tests are started; the variable
// exists only for that. GoogleTest owns the object and deletes it.
const ::testing::Environment* const displayGuard =
    ::testing::AddGlobalTestEnvironment(new DisplayGuard);

} // namespace

} // namespace lng

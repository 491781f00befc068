#include "langselect/lang_settings.h"

#include "lang_charset.h"
#include "lang_handle.h"
#include "lang_key.h"
#include "lang_patience.h"
#include "lang_text.h"
#include "lang_value.h"

#include <objbase.h>
#include <stdlib.h>
#include <string.h>

const char lngSettingsKey[] = "SOFTWARE\\KAVLO\\Language";
const char lngDefaultLanguageValue[] = "deflanguage";
const char lngTitleValue[] = "QueltoTitle";
const char lngGuideExtension[] = ".lng";

namespace {

HANDLE openPatiently(const char* path, DWORD access, DWORD share, DWORD disposition) {
    LngPatience patience;
    for (;;) {
        const HANDLE file =
            CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        const DWORD error = GetLastError();
        if (!patience.again(error)) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
}

// Reads up to `size` bytes from the start of the file.
bool readFromStart(HANDLE file, char* buffer, DWORD size, DWORD* read) {
    LngPatience patience;
    for (;;) {
        *read = 0;
        if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return false;
        if (ReadFile(file, buffer, size, read, nullptr))
            return true;
        if (!patience.again(GetLastError()))
            return false;
    }
}

bool writeAt(HANDLE file, LONG offset, const char* bytes, DWORD length) {
    DWORD written = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           WriteFile(file, bytes, length, &written, nullptr) && written == length &&
           FlushFileBuffers(file);
}

// Makes `text` the whole content of the open file.  Until its last byte is on
// disk the file holds no valid key: the text goes first with a NUL in place
// of its first byte, and that byte follows once the rest is flushed.  A run
// cut at any byte leaves an empty file or one that starts with a NUL, which
// the next run takes as keyless and writes again.  The write stays under the
// caller's handle (no temporary file), so the file keeps its permissions and
// no other instance gets in between.  Read back at the end: a device that
// takes writes and never gives them back holds no key.
HRESULT writeKeyThrough(HANDLE file, const char* text) {
    const DWORD length = static_cast<DWORD>(strlen(text));
    if (length == 0 || length >= lngTextSize)
        return E_FAIL;
    char masked[lngTextSize];
    memcpy(masked, text, length);
    masked[0] = '\0';
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file) || !writeAt(file, 0, masked, length) || !writeAt(file, 0, text, 1))
        return E_FAIL;
    char back[lngTextSize];
    DWORD read = 0;
    if (!readFromStart(file, back, lngTextSize - 1, &read) || read != length ||
        memcmp(back, text, length) != 0)
        return E_FAIL;
    return S_OK;
}

// The key held in the first bytes read; empty when there is none.
bool takeKey(char* bytes, DWORD read) {
    bytes[read] = '\0';
    return read > 0 && lngIsValidKey(lngCutKey(bytes));
}

// The program's path in the process's code page, only when it names the very
// file that runs: where the code page lacks a letter of the folder's name, the
// system gives a look-alike ("\uFF41" becomes "a") or a question mark, which
// may name another, existing folder and another installation.
bool modulePath(char* path) {
    const DWORD length = GetModuleFileNameA(nullptr, path, lngPathSize);
    if (length == 0 || length >= lngPathSize)
        return false;
    wchar_t wide[lngPathSize];
    const DWORD wideLength = GetModuleFileNameW(nullptr, wide, lngPathSize);
    return wideLength != 0 && wideLength < lngPathSize && lngIsExactText(wide, path, GetACP());
}

} // namespace

HRESULT lngGetBasePath(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char module[lngPathSize];
    if (!modulePath(module))
        return E_FAIL;

    // A part too long for its split buffer would leave another folder (the
    // run time empties the parts, or may write past them): no BasePath then.
    if (!lngPathPartsFit(lngMeasurePath(module, lngProcessCharRule())))
        return E_FAIL;
    char drive[_MAX_DRIVE];
    char folder[_MAX_DIR];
    _splitpath(module, drive, folder, nullptr, nullptr);
    lngCopyText(buffer, size, drive);
    bool fits = lngAppendText(buffer, size, folder);
    const size_t used = strlen(buffer);
    if (used == 0 || buffer[used - 1] != '\\')
        fits = fits && lngAppendText(buffer, size, "\\");
    if (!fits) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
}

namespace {

// True when the long name ends in ".lng": the search pattern also matches
// 8.3 aliases, so that "Backup.lngbak" (BACKUP~1.LNG) comes back too.
bool isGuideName(const char* name) {
    const size_t length = strlen(name);
    const size_t suffix = sizeof lngGuideExtension - 1;
    return length > suffix && lngCompareNoCase(name + length - suffix, lngGuideExtension) == 0;
}

// Moves `search` on to the next entry that is a guide file's name and fits
// the split buffers; false when there is none.  `entry` holds the search's
// current entry, which is looked at first unless `skipCurrent`.
bool nextGuide(const LngFind& search, WIN32_FIND_DATAA& entry, bool skipCurrent,
               const LngCharRule& rule) {
    if (skipCurrent && !FindNextFileA(search.get(), &entry))
        return false;
    while (!isGuideName(entry.cFileName) ||
           !lngPathPartsFit(lngMeasurePath(entry.cFileName, rule))) {
        if (!FindNextFileA(search.get(), &entry))
            return false;
    }
    return true;
}

void takeStem(const WIN32_FIND_DATAA& entry, char* stem) {
    _splitpath(entry.cFileName, nullptr, nullptr, stem, nullptr);
}

// True when a file other than a guide file is named after `stem` in `base`,
// as a language pack is.  Its version information is not read: a copy of the
// guide file made by hand or by a sync tool has no such file at all.
bool stemHasPacks(const char* base, const char* stem, const LngCharRule& rule) {
    char pattern[lngPathSize + 8];
    lngCopyText(pattern, sizeof pattern, base);
    lngAppendText(pattern, sizeof pattern, stem);
    if (!lngAppendText(pattern, sizeof pattern, ".*"))
        return false;
    WIN32_FIND_DATAA entry;
    LngFind search(FindFirstFileA(pattern, &entry));
    if (!search.valid())
        return false;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const LngPathParts parts = lngMeasurePath(entry.cFileName, rule);
        const char* extension = entry.cFileName + parts.name;
        if (parts.extension > 1 && lngCompareNoCase(extension, lngGuideExtension) != 0)
            return true;
    } while (FindNextFileA(search.get(), &entry));
    return false;
}

// The stem of the installation's guide file in `base`: the first guide file
// the directory search gives; when there are several (copies of it), the
// first of them that has packs, else still the first.  One guide file costs
// one search.
bool findGuideStem(const char* base, char* stem) {
    char pattern[lngPathSize + 8];
    lngCopyText(pattern, sizeof pattern, base);
    lngAppendText(pattern, sizeof pattern, "*");
    lngAppendText(pattern, sizeof pattern, lngGuideExtension);

    WIN32_FIND_DATAA entry;
    LngFind search(FindFirstFileA(pattern, &entry));
    const LngCharRule rule = lngProcessCharRule();
    if (!search.valid() || !nextGuide(search, entry, false, rule))
        return false;
    takeStem(entry, stem);
    if (!nextGuide(search, entry, true, rule))
        return true;

    char candidate[_MAX_FNAME];
    if (stemHasPacks(base, stem, rule))
        return true;
    do {
        takeStem(entry, candidate);
        if (stemHasPacks(base, candidate, rule)) {
            lngCopyText(stem, _MAX_FNAME, candidate);
            return true;
        }
    } while (nextGuide(search, entry, true, rule));
    return true; // none has packs: the first, as with one guide file
}

} // namespace

HRESULT lngFindGuideFile(char* buffer, DWORD size, BOOL withExtension) {
    char base[lngPathSize];
    if (lngGetBasePath(base, lngPathSize) < 0)
        return E_FAIL;
    char stem[_MAX_FNAME];
    if (!findGuideStem(base, stem))
        return E_FAIL;

    // A path that would be cut names another file: treat it as not found.
    const DWORD limit = size < lngPathSize ? size : lngPathSize;
    lngCopyText(buffer, limit, base);
    bool fits = lngAppendText(buffer, limit, stem);
    if (withExtension)
        fits = fits && lngAppendText(buffer, limit, lngGuideExtension);
    if (!fits) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
}

namespace {

// The key in the guide file at `path`, read as readers read it: sharing
// reading and writing, so that they never block one another.
HRESULT readKeyAt(const char* path, char* buffer, DWORD size) {
    LngFile file(
        openPatiently(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!file.valid())
        return E_FAIL;
    DWORD read = 0;
    if (!readFromStart(file.get(), buffer, size - 1, &read) || !takeKey(buffer, read)) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
}

} // namespace

HRESULT lngReadUniqueKey(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char path[lngPathSize];
    const HRESULT found = lngFindGuideFile(path, lngPathSize, TRUE);
    if (found < 0)
        return found;
    return readKeyAt(path, buffer, size);
}

HRESULT lngWriteUniqueKey(const char* text) {
    char path[lngPathSize];
    const HRESULT found = lngFindGuideFile(path, lngPathSize, TRUE);
    if (found < 0)
        return found;

    LngFile file(openPatiently(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (!file.valid())
        return E_FAIL;
    const HRESULT written = writeKeyThrough(file.get(), text);
    const BOOL closed = CloseHandle(file.release());
    return written == S_OK && closed ? S_OK : E_FAIL;
}

namespace {

// The COM library is needed only when an installation gets its key, once, so
// it is loaded then rather than at every start.
struct GuidServices {
    LngModule ole32;
    HRESULT(WINAPI* createGuid)(GUID*) = nullptr;
    HRESULT(WINAPI* stringFromClsid)(REFCLSID, LPOLESTR*) = nullptr;
    void(WINAPI* taskMemFree)(LPVOID) = nullptr;

    bool load() {
        ole32 = lngLoadSystemLibrary(L"ole32.dll");
        if (!ole32.valid())
            return false;
        return lngFindProc(ole32.get(), "CoCreateGuid", createGuid) &&
               lngFindProc(ole32.get(), "StringFromCLSID", stringFromClsid) &&
               lngFindProc(ole32.get(), "CoTaskMemFree", taskMemFree);
    }
};

// The GUID's registry-form text in the thread's ANSI code page.
HRESULT makeGuidText(char* buffer, DWORD size) {
    GuidServices com;
    if (!com.load())
        return E_FAIL;
    GUID guid;
    const HRESULT created = com.createGuid(&guid);
    if (created < 0)
        return created;

    LPOLESTR wide = nullptr;
    if (com.stringFromClsid(guid, &wide) < 0 || wide == nullptr)
        return E_FAIL;
    const int wideLength = lstrlenW(wide);
    const int bytes = 2 * (wideLength + 1);
    int converted = 0;
    if (bytes <= static_cast<int>(size))
        converted =
            WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, buffer, bytes, nullptr, nullptr);
    com.taskMemFree(wide);
    return converted > 1 ? S_OK : E_FAIL;
}

} // namespace

HRESULT lngEnsureUniqueKey() {
    // One search: the file decided on is the file read and written.
    char path[lngPathSize];
    const HRESULT found = lngFindGuideFile(path, lngPathSize, TRUE);
    if (found < 0)
        return found;
    // A key that can be read is the installation's: nothing is written.  The
    // read shares the file, so a reader holding it open does not stand in
    // the way.
    char key[lngTextSize];
    if (readKeyAt(path, key, lngTextSize) == S_OK)
        return S_OK;

    // Whether to write is decided, and the key written, under one handle that
    // shares nothing: instances deciding at once take turns, and the later
    // ones find the key the first one wrote.  The open keeps what the file
    // holds; only a decision to write empties it.
    LngFile file(openPatiently(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    if (!file.valid())
        return E_FAIL;
    char content[lngTextSize];
    DWORD read = 0;
    if (!readFromStart(file.get(), content, lngTextSize - 1, &read))
        return E_FAIL; // an existing key that cannot be read is never replaced
    if (takeKey(content, read))
        return S_OK;

    // A read-only, hidden or system file is not written, as it could not be
    // replaced either.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
        return E_FAIL;

    const HRESULT made = makeGuidText(key, lngTextSize);
    if (made < 0)
        return made;
    return writeKeyThrough(file.get(), key);
}

namespace {

constexpr int readAttempts = 16;

struct QueryContext {
    HKEY key;
    const char* valueName;
};

LONG queryValue(void* context, BYTE* data, DWORD* length) {
    const QueryContext* query = static_cast<const QueryContext*>(context);
    return RegQueryValueExA(query->key, query->valueName, nullptr, nullptr, data, length);
}

} // namespace

void lngReadText(LngValueRead read, void* context, char* buffer, DWORD size, LngOversize oversize,
                 const LngCharRule& rule) {
    if (size == 0)
        return;
    buffer[0] = '\0';
    // Most values fit with their NUL: read straight into the buffer.
    DWORD length = size;
    LONG status = read(context, reinterpret_cast<BYTE*>(buffer), &length);
    if (status == ERROR_SUCCESS && (length < size || buffer[size - 1] == '\0')) {
        buffer[length < size ? length : size - 1] = '\0';
        return;
    }
    // After ERROR_MORE_DATA Windows leaves the buffer undefined.
    buffer[0] = '\0';
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) ||
        oversize == LngOversize::NothingStored)
        return;

    // Too long, or exactly as long as the buffer with no NUL: read whole and
    // cut once.  The size a failed read reports can still be short (in a
    // UTF-8 process the conversion may take more bytes; the value may have
    // grown meanwhile), so the block grows until a read succeeds.
    DWORD capacity = length > size ? length : size;
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        LngHeapBlock whole = lngHeapAlloc(static_cast<SIZE_T>(capacity) + 1);
        if (!whole.valid())
            return;
        char* text = static_cast<char*>(whole.get());
        DWORD got = capacity;
        status = read(context, reinterpret_cast<BYTE*>(text), &got);
        if (status == ERROR_SUCCESS) {
            text[got < capacity ? got : capacity] = '\0';
            lngCopyChars(buffer, size, text, rule);
            return;
        }
        if (status != ERROR_MORE_DATA || capacity > MAXDWORD / 4)
            return;
        capacity = got > 2 * capacity ? got : 2 * capacity;
    }
}

void lngQueryText(HKEY key, const char* valueName, char* buffer, DWORD size, LngOversize oversize) {
    QueryContext query = {key, valueName};
    lngReadText(queryValue, &query, buffer, size, oversize, lngProcessCharRule());
}

namespace {

// Opens the settings key under `root` for reading; false when it is missing.
bool openSettings(HKEY root, LngKey& settings) {
    return RegOpenKeyExA(root, lngSettingsKey, 0, KEY_QUERY_VALUE, settings.put()) == ERROR_SUCCESS;
}

// Reads a stored text of a reader: 0 when there is one, 1 when not.
HRESULT readStoredText(const LngKey& settings, const char* valueName, char* buffer, DWORD size) {
    lngQueryText(settings.get(), valueName, buffer, size, LngOversize::NothingStored);
    return buffer[0] == '\0' ? lngNothingStored : S_OK;
}

} // namespace

HRESULT lngReadCurrentExtension(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    // Without the per-user key nothing is stored, and the guide file is not read.
    LngKey settings;
    if (!openSettings(HKEY_CURRENT_USER, settings))
        return lngNothingStored;

    char key[lngTextSize];
    const HRESULT read = lngReadUniqueKey(key, lngTextSize);
    if (read < 0)
        return read;
    return readStoredText(settings, key, buffer, size);
}

HRESULT lngWriteExtension(const char* extension) {
    char key[lngTextSize];
    const HRESULT read = lngReadUniqueKey(key, lngTextSize);
    if (read < 0)
        return read;

    // Setting the value is all the handle is for; the keys on the way are
    // made, when missing, with the rights the caller has on their parents.
    LngKey settings;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, lngSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, settings.put(), nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    const DWORD bytes = static_cast<DWORD>(strlen(extension) + 1);
    const LONG status = RegSetValueExA(settings.get(), key, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(extension), bytes);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT lngReadDefaultLanguage(char* buffer, DWORD size) {
    if (size == 0)
        return lngNothingStored;
    buffer[0] = '\0';
    LngKey settings;
    if (!openSettings(HKEY_LOCAL_MACHINE, settings))
        return lngNothingStored;
    return readStoredText(settings, lngDefaultLanguageValue, buffer, size);
}

#include "langselect/lang_settings.h"

#include "lang_charset.h"
#include "lang_handle.h"
#include "lang_key.h"
#include "lang_patience.h"
#include "lang_text.h"

#include <objbase.h>
#include <stdlib.h>
#include <string.h>

const char lngSettingsKey[] = "SOFTWARE\\KAVLO\\Language";
const char lngDefaultLanguageValue[] = "deflanguage";
const char lngTitleValue[] = "QueltoTitle";
const char lngGuideExtension[] = ".lng";

namespace {

// The guide file is tried again while another process holds it.
using Patience = LngPatience;

HANDLE openPatiently(const char* path, DWORD access, DWORD share, DWORD disposition) {
    Patience patience;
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
    Patience patience;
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

} // namespace

HRESULT lngGetBasePath(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char module[lngPathSize];
    const DWORD length = GetModuleFileNameA(nullptr, module, lngPathSize);
    if (length == 0 || length >= lngPathSize)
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

} // namespace

HRESULT lngFindGuideFile(char* buffer, DWORD size, BOOL withExtension) {
    char base[lngPathSize];
    if (lngGetBasePath(base, lngPathSize) < 0)
        return E_FAIL;

    char pattern[lngPathSize + 8];
    lngCopyText(pattern, sizeof pattern, base);
    lngAppendText(pattern, sizeof pattern, "*");
    lngAppendText(pattern, sizeof pattern, lngGuideExtension);

    WIN32_FIND_DATAA entry;
    LngFind search(FindFirstFileA(pattern, &entry));
    if (!search.valid())
        return E_FAIL;
    const LngCharRule rule = lngProcessCharRule();
    // The first entry that is a real guide name and fits the split buffers.
    while (!isGuideName(entry.cFileName) ||
           !lngPathPartsFit(lngMeasurePath(entry.cFileName, rule))) {
        if (!FindNextFileA(search.get(), &entry))
            return E_FAIL;
    }

    char stem[_MAX_FNAME];
    _splitpath(entry.cFileName, nullptr, nullptr, stem, nullptr);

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

HRESULT lngReadUniqueKey(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char path[lngPathSize];
    const HRESULT found = lngFindGuideFile(path, lngPathSize, TRUE);
    if (found < 0)
        return found;

    // Readers share reading and writing, so that they never block one another.
    LngFile file(
        openPatiently(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!file.valid())
        return E_FAIL;
    DWORD read = 0;
    const bool ok = readFromStart(file.get(), buffer, size - 1, &read);
    file.reset();
    if (!ok || !takeKey(buffer, read)) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    return S_OK;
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
    // A key that can be read is the installation's: nothing is written.  The
    // read shares the file, so a reader holding it open does not stand in
    // the way.
    char key[lngTextSize];
    if (lngReadUniqueKey(key, lngTextSize) == S_OK)
        return S_OK;

    char path[lngPathSize];
    const HRESULT found = lngFindGuideFile(path, lngPathSize, TRUE);
    if (found < 0)
        return found;
    // Whether to write is decided, and the key written, under one handle that
    // shares nothing: instances deciding at once take turns, and the later
    // ones find the key the first one wrote.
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

void lngQueryText(HKEY key, const char* valueName, char* buffer, DWORD size, LngOversize oversize) {
    if (size == 0)
        return;
    buffer[0] = '\0';
    DWORD length = size;
    LONG status = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(buffer), &length);
    if (status == ERROR_MORE_DATA) {
        // Windows leaves the buffer undefined after this result: it holds
        // nothing until a full read below succeeds.
        buffer[0] = '\0';
        if (oversize == LngOversize::NothingStored)
            return;
        // The value does not fit: read all of it and keep what does.
        LngHeapBlock whole = lngHeapAlloc(static_cast<SIZE_T>(length) + 1);
        if (!whole.valid())
            return;
        DWORD wholeLength = length;
        status = RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(whole.get()),
                                  &wholeLength);
        if (status != ERROR_SUCCESS)
            return;
        char* text = static_cast<char*>(whole.get());
        text[wholeLength < length ? wholeLength : length] = '\0';
        lngCopyChars(buffer, size, text, lngProcessCharRule());
        return;
    }
    if (status != ERROR_SUCCESS) {
        buffer[0] = '\0';
        return;
    }
    if (length < size) {
        buffer[length] = '\0';
    } else if (buffer[size - 1] != '\0') {
        // Exactly `size` bytes and no NUL among them at the end: the text
        // cannot be held with its terminator.
        if (oversize == LngOversize::NothingStored) {
            buffer[0] = '\0';
        } else {
            // Cut between characters, looking at the last byte too.
            LngHeapBlock whole = lngHeapAlloc(static_cast<SIZE_T>(size) + 1);
            char* text = static_cast<char*>(whole.get());
            if (text != nullptr) {
                memcpy(text, buffer, size);
                text[size] = '\0';
                lngCopyChars(buffer, size, text, lngProcessCharRule());
            } else {
                buffer[0] = '\0';
            }
        }
    }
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

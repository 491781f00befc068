#include "langselect/lang_settings.h"

#include "lang_handle.h"
#include "lang_key.h"
#include "lang_text.h"

#include <objbase.h>
#include <stdlib.h>
#include <string.h>

const char lngSettingsKey[] = "SOFTWARE\\KAVLO\\Language";
const char lngDefaultLanguageValue[] = "deflanguage";
const char lngTitleValue[] = "QueltoTitle";
const char lngGuideExtension[] = ".lng";

HRESULT lngGetBasePath(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    char module[lngPathSize];
    const DWORD length = GetModuleFileNameA(nullptr, module, lngPathSize);
    if (length == 0 || length >= lngPathSize)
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

    LngFile file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return E_FAIL;
    DWORD read = 0;
    const BOOL ok = ReadFile(file.get(), buffer, size - 1, &read, nullptr);
    file.reset();
    if (!ok || read == 0 || read >= size) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    buffer[read] = '\0';
    if (!lngIsValidKey(lngCutKey(buffer))) {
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

    LngFile file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return E_FAIL;
    const DWORD length = static_cast<DWORD>(strlen(text));
    DWORD written = 0;
    const BOOL ok = WriteFile(file.get(), text, length, &written, nullptr);
    const BOOL closed = CloseHandle(file.release());
    return ok && closed && written == length ? S_OK : E_FAIL;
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
    char key[lngTextSize];
    if (lngReadUniqueKey(key, lngTextSize) == S_OK)
        return S_OK;

    const HRESULT made = makeGuidText(key, lngTextSize);
    if (made < 0)
        return made;
    const HRESULT written = lngWriteUniqueKey(key);
    return written < 0 ? written : S_OK;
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
        lngCopyText(buffer, size, text);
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
        if (oversize == LngOversize::NothingStored)
            buffer[0] = '\0';
        else
            buffer[size - 1] = '\0';
    }
}

namespace {

// Opens the settings key under `root` for reading; false when it is missing.
bool openSettings(HKEY root, LngKey& settings) {
    return RegOpenKeyExA(root, lngSettingsKey, 0, KEY_READ, settings.put()) == ERROR_SUCCESS;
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

    LngKey settings;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, lngSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, settings.put(), nullptr) != ERROR_SUCCESS)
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

// The installation's unique key in its guide file: reading it, writing it
// so that a cut write leaves no half key, and making one when there is none.
#include "langselect/lang_settings.h"

#include "lang_handle.h"
#include "lang_key.h"
#include "lang_patience.h"

#include <objbase.h>
#include <string.h>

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

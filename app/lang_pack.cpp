#include "lang_pack.h"

#include "lang_charset.h"
#include "lang_handle.h"
#include "lang_pack_name.h"
#include "lang_patience.h"
#include "lang_text.h"
#include "lang_version_file.h"

#include <stdlib.h>
#include <string.h>

LangPackList langPackList;
LangPackList langHeldPacks;
char currentExtension[lngTextSize];

namespace {

void releaseCatalogue() {
    lngReleasePacks(langPackList);
    lngReleasePacks(langHeldPacks);
}

// Registered before the entry point runs, so the catalogue is freed after
// every return of the sequence.
const int catalogueReleaseRegistered = atexit(releaseCatalogue);

void append(LangPackList& list, LangPack* pack) {
    pack->flags &= ~lngPackHidden;
    pack->next = nullptr;
    pack->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = pack;
    else
        list.head = pack;
    list.tail = pack;
}

LangPack* visible(LangPack* pack) {
    while (pack != nullptr && (pack->flags & lngPackHidden) != 0)
        pack = pack->next;
    return pack;
}

// The version functions.  VERSION.dll is not one of the DLLs Windows always
// takes from its system folder, so it is loaded from there by hand: once for
// a whole directory search, not once a file.
struct VersionServices {
    LngModule library;
    DWORD(WINAPI* getSize)(LPCSTR, LPDWORD) = nullptr;
    BOOL(WINAPI* getInfo)(LPCSTR, DWORD, DWORD, LPVOID) = nullptr;
    BOOL(WINAPI* queryValue)(LPCVOID, LPCWSTR, LPVOID*, PUINT) = nullptr;

    bool load() {
        library = lngLoadSystemLibrary(L"version.dll");
        if (!library.valid())
            return false;
        return lngFindProc(library.get(), "GetFileVersionInfoSizeA", getSize) &&
               lngFindProc(library.get(), "GetFileVersionInfoA", getInfo) &&
               lngFindProc(library.get(), "VerQueryValueW", queryValue);
    }

    bool ready() const { return getSize != nullptr && getInfo != nullptr && queryValue != nullptr; }
};

// What one listing shares: the version functions, loaded once; one
// patience for every held file, so that a folder of held files waits about
// two seconds in all, not two seconds a file; the NT status behind a
// failure, which alone tells a pack being deleted from one the user may not
// read (both ERROR_ACCESS_DENIED); the count of the bytes its checks read.
struct Listing {
    VersionServices version;
    LngPatience patience;
    LngCharRule rule;
    LONG(WINAPI* lastNtStatus)() = nullptr;
    uint64_t bytesRead = 0;

    explicit Listing(const LngCharRule& charRule) : rule(charRule) {
        version.load();
        lngFindProc(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus", lastNtStatus);
    }
};

// What reading one file gave.
enum class FileRead {
    Pack,    // version information with a language
    NotPack, // none, none that can be read safely, or no translation
    Held,    // there, but kept from being read (another process, a pending
             // deletion, its cloud provider, its share)
};

// The outcome of a failed call, whose last error is `error`: a file held for
// a moment is tried again while the patience lasts; one that is there but
// cannot be read now is held at once.
bool tryAgain(Listing& listing, DWORD error, FileRead* outcome) {
    const uint32_t status =
        listing.lastNtStatus != nullptr ? static_cast<uint32_t>(listing.lastNtStatus()) : 0;
    const LngHeld held = lngHeldBy(error, status);
    if (held == LngHeld::Moment && listing.patience.again(error))
        return true;
    *outcome = held == LngHeld::No ? FileRead::NotPack : FileRead::Held;
    return false;
}

// Reads the `size` bytes at `offset`, or as many as the file has there,
// giving the count in `read`: a short read goes on until the bytes are there
// or the file ends.  False with `outcome` set when it cannot.
bool readAt(Listing& listing, HANDLE file, uint64_t offset, uint8_t* buffer, DWORD size,
            DWORD* read, FileRead* outcome) {
    *read = 0;
    while (*read < size) {
        // The offset travels with the read (the handle is not overlapped,
        // so the read still completes before it returns): no seek first.
        OVERLAPPED at = {};
        const uint64_t from = offset + *read;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        if (ReadFile(file, buffer + *read, size - *read, &got, &at)) {
            if (got == 0)
                return true; // the end of the file
            *read += got;
            listing.bytesRead += got;
        } else if (GetLastError() == ERROR_HANDLE_EOF) {
            return true;
        } else if (!tryAgain(listing, GetLastError(), outcome)) {
            return false;
        }
    }
    return true;
}

// The open pack as the check reads it.  Its first page holds the headers,
// and in a small pack everything the check reads; beyond it, the pieces the
// check asks for (a directory entry, a node of the version block) are small
// and lie close together, so the file is read a small window at a time, from
// the first piece the last window does not hold.
constexpr DWORD packHeadSize = 4096;
constexpr DWORD packWindowSize = 1024;

struct PackBytes {
    Listing& listing;
    HANDLE file;
    FileRead outcome;
    uint64_t windowAt;
    DWORD windowBytes;
    uint8_t window[packHeadSize];
};

bool readPackBytes(void* context, uint64_t offset, void* out, uint32_t size) {
    PackBytes& pack = *static_cast<PackBytes*>(context);
    if (offset < pack.windowAt || offset + size > pack.windowAt + pack.windowBytes) {
        if (size > packWindowSize)
            return false; // the check reads no piece this large
        pack.windowAt = offset;
        if (!readAt(pack.listing, pack.file, offset, pack.window, packWindowSize, &pack.windowBytes,
                    &pack.outcome) ||
            size > pack.windowBytes)
            return false;
    }
    memcpy(out, pack.window + (offset - pack.windowAt), size);
    return true;
}

// Whether the platform may be given the open file: its version resource read
// from the file and checked.  The platform's version functions trust every
// offset in the file (Wine's fault on entries that point outside it), so
// they see only files whose version data is whole.
bool checkVersionData(Listing& listing, HANDLE file, FileRead* outcome) {
    *outcome = FileRead::NotPack;
    PackBytes bytes = {listing, file, FileRead::NotPack, 0, 0, {}};
    if (!readAt(listing, file, 0, bytes.window, packHeadSize, &bytes.windowBytes, outcome))
        return false;
    // A file shorter than its first page has been read whole.
    uint64_t size = bytes.windowBytes;
    if (size == packHeadSize) {
        LARGE_INTEGER fileSize;
        if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart < 0)
            return false;
        size = static_cast<uint64_t>(fileSize.QuadPart);
    }
    const LngFileReader reader = {&bytes, readPackBytes};
    uint16_t language = 0;
    const bool whole = lngCheckVersionFile(reader, size, &language);
    *outcome = bytes.outcome;
    return whole;
}

// The language name of the first translation entry of `path`, in the code
// page of the listing's rule, when the file is a pack.
FileRead readLanguageName(Listing& listing, const char* path, char* name) {
    const VersionServices& version = listing.version;
    if (!version.ready())
        return FileRead::NotPack;
    FileRead outcome = FileRead::NotPack;
    // Held open, shared for reading only, until the platform has read it, so
    // that the bytes it reads are the bytes checked here.
    LngFile file;
    for (;;) {
        file.reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid())
            break;
        if (!tryAgain(listing, GetLastError(), &outcome))
            return outcome;
    }
    if (!checkVersionData(listing, file.get(), &outcome))
        return outcome;

    DWORD size = 0;
    LngHeapBlock block;
    for (;;) {
        DWORD ignored = 0;
        size = version.getSize(path, &ignored);
        if (size != 0) {
            block = lngHeapAlloc(size);
            if (!block.valid())
                return FileRead::NotPack;
            if (version.getInfo(path, 0, size, block.get()))
                break;
        }
        if (!tryAgain(listing, GetLastError(), &outcome))
            return outcome;
    }
    file.reset();

    void* translation = nullptr;
    UINT length = 0;
    if (!version.queryValue(block.get(), L"\\VarFileInfo\\Translation", &translation, &length) ||
        translation == nullptr || length < 4)
        return FileRead::NotPack;
    WORD language = 0;
    memcpy(&language, translation, sizeof language);
    // Taken wide and turned into the process's code page: the A form gives
    // the system's code page even where the process runs in UTF-8.
    wchar_t wide[lngLanguageNameSize];
    name[0] = '\0';
    if (VerLanguageNameW(language, wide, lngLanguageNameSize) == 0)
        return FileRead::Pack;
    wide[lngLanguageNameSize - 1] = L'\0';
    lngWideToProcess(wide, name, lngLanguageNameSize, listing.rule);
    return FileRead::Pack;
}

LangPack* newNode(const LangPack& pack) {
    LangPack* node = static_cast<LangPack*>(malloc(sizeof(LangPack)));
    if (node != nullptr)
        *node = pack;
    return node;
}

// Turns one search entry into a catalogue node, or passes it over; a file
// held for the whole listing goes to the held list.
void addEntry(Listing& listing, const char* drive, const char* folder,
              const WIN32_FIND_DATAA& entry) {
    // A guide file, a folder, a name without a language code or one too
    // long for the split buffers is passed over.
    if (!lngIsPackEntry(entry, listing.rule))
        return;
    char stem[_MAX_FNAME];
    char extension[_MAX_EXT];
    _splitpath(entry.cFileName, nullptr, nullptr, stem, extension);

    LangPack pack = {};
    lngCopyText(pack.path, sizeof pack.path, drive);
    bool fits = lngAppendText(pack.path, sizeof pack.path, folder);
    const size_t used = strlen(pack.path);
    if (used > 0 && pack.path[used - 1] != '\\')
        fits = fits && lngAppendText(pack.path, sizeof pack.path, "\\");
    fits = fits && lngAppendText(pack.path, sizeof pack.path, stem);
    fits = fits && lngAppendText(pack.path, sizeof pack.path, extension);
    if (!fits)
        return;
    lngCopyText(pack.extension, sizeof pack.extension, extension + 1);

    const FileRead read = readLanguageName(listing, pack.path, pack.name);
    if (read == FileRead::NotPack)
        return;
    pack.isCurrent =
        currentExtension[0] != '\0' && lngCompareNoCase(currentExtension, pack.extension) == 0;
    LangPack* node = newNode(pack);
    if (node == nullptr)
        return;
    append(read == FileRead::Pack ? langPackList : langHeldPacks, node);
}

} // namespace

HRESULT lngGetFileLanguageName(const char* path, char* name, uint64_t* bytesRead) {
    Listing listing(lngProcessCharRule());
    const FileRead read = readLanguageName(listing, path, name);
    if (bytesRead != nullptr)
        *bytesRead = listing.bytesRead;
    return read == FileRead::Pack ? S_OK : 1;
}

HRESULT lngEnumPacks(const char* stemPath) {
    char pattern[lngPathSize + 2]; // the stem path and ".*"
    lngCopyText(pattern, sizeof pattern, stemPath);
    if (!lngAppendText(pattern, sizeof pattern, ".*"))
        return E_FAIL;

    const LngCharRule rule = lngProcessCharRule();
    if (!lngPathPartsFit(lngMeasurePath(stemPath, rule)))
        return E_FAIL;
    char drive[_MAX_DRIVE];
    char folder[_MAX_DIR];
    _splitpath(stemPath, drive, folder, nullptr, nullptr);

    WIN32_FIND_DATAA entry;
    LngFind search(FindFirstFileA(pattern, &entry));
    if (!search.valid())
        return E_FAIL;
    // Without the version library no file qualifies as a pack.
    Listing listing(rule);
    do {
        addEntry(listing, drive, folder, entry);
    } while (FindNextFileA(search.get(), &entry));
    return S_OK;
}

LangPack* lngFirstPack(const LangPackList& list) {
    return visible(list.head);
}

LangPack* lngNextPack(const LangPack* pack) {
    return visible(pack->next);
}

bool lngCurrentPackHeld() {
    for (LangPack* pack = lngFirstPack(langHeldPacks); pack != nullptr; pack = lngNextPack(pack)) {
        if (pack->isCurrent)
            return true;
    }
    return false;
}

int lngCountPacks(const LangPackList& list) {
    int count = 0;
    for (LangPack* pack = lngFirstPack(list); pack != nullptr; pack = lngNextPack(pack))
        ++count;
    return count;
}

void lngReleasePacks(LangPackList& list) {
    LangPack* pack = list.head;
    while (pack != nullptr) {
        LangPack* next = pack->next;
        free(pack);
        pack = next;
    }
    list.head = nullptr;
    list.tail = nullptr;
}

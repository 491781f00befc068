// The installation's guide file: which `*.lng` of the BasePath it is.
#include "langselect/lang_settings.h"

#include "lang_charset.h"
#include "lang_handle.h"
#include "lang_pack_name.h"
#include "lang_text.h"

#include <stdlib.h>
#include <string.h>

const char lngGuideExtension[] = ".lng";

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
        if (lngIsPackEntry(entry, rule))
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

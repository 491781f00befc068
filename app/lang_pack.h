// The catalogue of installed language packs: every file named after the guide
// file's stem that carries version information, in the order the directory
// search returns them.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "langselect/lang_sizes.h"

// Nothing here sets it; the node's layout keeps it, so a node can be hidden unlinked.
constexpr uint32_t lngPackHidden = 1u; // passed over by every traversal

struct LangPack {
    char path[lngPathSize];         // full path of the pack file
    char name[lngLanguageNameSize]; // display name of the pack's language
    char extension[lngTextSize];    // file extension without its dot, as named
    int32_t isCurrent;              // 1 when it is the extension stored for this installation
    LangPack* prev;
    LangPack* next;
    uint32_t flags; // lngPackHidden
};

struct LangPackList {
    LangPack* head;
    LangPack* tail;
};

// The process-wide catalogue, released at process exit.
extern LangPackList langPackList;

// Files of the stem that another process kept from being read for the whole
// listing (held with no sharing or locked, as while an updater writes them),
// in the order found.  Not packs for the list, since their language is not
// known, but not proof that no pack is there: each keeps its path, its
// extension from its name, its current mark and an empty name.
extern LangPackList langHeldPacks;

// The extension stored for this installation, or empty; marks the current pack.
extern char currentExtension[lngTextSize];

// Appends the packs found for `stemPath` (BasePath and stem) to the
// catalogue, and the files that could not be read to langHeldPacks.  A file
// held by another process is tried again for about two seconds in all, for
// the whole listing.  A file is handed to the platform's version functions
// only when its version data is whole (lang_version_file.h).
HRESULT lngEnumPacks(const char* stemPath);

// The display name of the language in `path`'s version information: 0 when
// `name` (lngLanguageNameSize bytes) was filled, 1 when the file has no usable
// version data.  Kept as the catalogue's operation for one file, though the
// search, which loads the version library once for all files, does not call it.
// `bytesRead`, when given, receives how many bytes the check read from the
// file before the platform's version functions read it.
HRESULT lngGetFileLanguageName(const char* path, char* name, uint64_t* bytesRead = nullptr);

// Traversal from the head, passing over hidden nodes.
LangPack* lngFirstPack(const LangPackList& list);
LangPack* lngNextPack(const LangPack* pack);
int lngCountPacks(const LangPackList& list);

// True when the stored extension is one of a held file: the stored pack may
// well be there, though it could not be listed.
bool lngCurrentPackHeld();

// Frees every node, hidden or not.
void lngReleasePacks(LangPackList& list);

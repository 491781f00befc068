// Where the installation lives and what is stored for it: the BasePath, the
// guide file with the installation's unique key, the per-user choice and the
// machine-wide defaults.  Results: 0 success, negative failure, and 1 from
// the two readers when nothing is stored.
#pragma once

#include <windows.h>

#include "langselect/lang_sizes.h"

static_assert(lngPathSize == MAX_PATH, "a path buffer holds any path Windows gives");

// Registry key, under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE alike.
extern const char lngSettingsKey[]; // "SOFTWARE\KAVLO\Language"
// The machine-wide values as Group Policy sets them (HKEY_LOCAL_MACHINE).
extern const char lngPolicyKey[];            // "SOFTWARE\Policies\KAVLO\Language"
extern const char lngDefaultLanguageValue[]; // "deflanguage"
extern const char lngTitleValue[];           // "QueltoTitle"
extern const char lngGuideExtension[];       // ".lng"

constexpr HRESULT lngNothingStored = 1;

// The folder of the program's executable, ending with a backslash.
HRESULT lngGetBasePath(char* buffer, DWORD size);

// The BasePath followed by the guide file's stem (and ".lng" with
// `withExtension`).  Fails when no guide file exists or the path does not fit.
HRESULT lngFindGuideFile(char* buffer, DWORD size, BOOL withExtension);

// The installation's unique key from the guide file.
HRESULT lngReadUniqueKey(char* buffer, DWORD size);

// Replaces the guide file's content with `text`.
HRESULT lngWriteUniqueKey(const char* text);

// Makes sure the guide file holds a key, writing a fresh GUID text if not.
HRESULT lngEnsureUniqueKey();

// The extension stored for this installation by this user.
HRESULT lngReadCurrentExtension(char* buffer, DWORD size);

// Stores `extension` as this user's choice for this installation.
HRESULT lngWriteExtension(const char* extension);

// The machine-wide default extension ("deflanguage"), as lngReadMachineText
// reads it.
HRESULT lngReadDefaultLanguage(char* buffer, DWORD size);

// How a registry text too long for its buffer is taken.
enum class LngOversize {
    NothingStored, // the value counts as absent
    Cut,           // the value is cut to fit
};

// Reads a registry text into `buffer` (always terminated, empty when the value
// is missing or cannot be read).  A value stored without its NUL is
// terminated after its bytes; the value's type is not examined.
void lngQueryText(HKEY key, const char* valueName, char* buffer, DWORD size, LngOversize oversize);

// Reads the machine-wide value `valueName` ("deflanguage", "QueltoTitle") as
// lngQueryText does: the policy's (under lngPolicyKey) wherever the policy
// holds that value, whatever its text; only where it does not, the value of
// the same name under lngSettingsKey.  Empty when neither is there.
void lngReadMachineText(const char* valueName, char* buffer, DWORD size, LngOversize oversize);

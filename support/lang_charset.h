// The process's code page as a character rule, for cutting text between
// characters and splitting paths; and wide text turned into it.
#pragma once

#include <windows.h>
#include <stdlib.h>

#include "lang_text.h"

static_assert(lngDriveSize == _MAX_DRIVE && lngFolderSize == _MAX_DIR &&
                  lngNameSize == _MAX_FNAME && lngExtensionPartSize == _MAX_EXT,
              "lang_text.h states the run time's split buffers");

// The rule of the code page the A functions use in this process (GetACP):
// UTF-8 where the manifest asks for it, else the system's code page.
LngCharRule lngProcessCharRule();

// `wide` in the process's code page into `buffer` of `size` bytes, cut
// between characters of `rule` (lngProcessCharRule's) when it does not fit.
// Gives the length written.
size_t lngWideToProcess(const wchar_t* wide, char* buffer, size_t size, const LngCharRule& rule);

// True when `text` is `wide` in `codePage` exactly: no character was left out,
// replaced by the default character or by a look-alike ("best fit").
bool lngIsExactText(const wchar_t* wide, const char* text, UINT codePage);

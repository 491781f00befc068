// A registry text read whole and cut between characters when it does not fit
// its buffer.  The registry call is passed in, so that tests can give it the
// sizes and results the registry may give (a reported size that is still too
// small, a value that grows between two reads).
#pragma once

#include <windows.h>

#include "langselect/lang_settings.h"
#include "lang_text.h"

// Reads the value's bytes as RegQueryValueExA does: at most `*length` bytes
// into `data`, its status returned and `*length` set to the value's size.
using LngValueRead = LONG (*)(void* context, BYTE* data, DWORD* length);

// The text `read` gives, into `buffer` of `size` bytes: always terminated,
// empty when the value is missing or cannot be read.  A value too long for
// `buffer` is cut between characters of `rule` (LngOversize::Cut) or counts as
// absent (LngOversize::NothingStored).
void lngReadText(LngValueRead read, void* context, char* buffer, DWORD size, LngOversize oversize,
                 const LngCharRule& rule);

// Which directory entries are named as a language pack is: the one rule the
// guide-file choice (a copy of the guide file has no packs) and the
// catalogue (which reads the version information of each) share.
#pragma once

#include <windows.h>

#include "lang_text.h"

// True for a file (not a folder) whose long name has an extension of at
// least one character other than the guide file's ".lng", and whose parts fit
// the run time's split buffers.  The entry is one of a search for `stem.*`;
// its content is not looked at.
bool lngIsPackEntry(const WIN32_FIND_DATAA& entry, const LngCharRule& rule);

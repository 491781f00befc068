// Owners of the handles that only the drivers hold: processes and threads
// it starts, tool-help snapshots it walks.  The same owner template as the
// program's own handles (lang_handle.h), with the traits these kinds need.
#pragma once

#include <windows.h>

#include "lang_handle.h"

// Process and thread handles are null when empty, not INVALID_HANDLE_VALUE.
struct LngObjectTraits {
    using Type = HANDLE;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { CloseHandle(value); }
};

using LngProcess = LngHandle<LngObjectTraits>;
using LngThread = LngHandle<LngObjectTraits>;
// A tool-help snapshot fails as a file does, with INVALID_HANDLE_VALUE.
using LngSnapshot = LngHandle<LngFileTraits>;

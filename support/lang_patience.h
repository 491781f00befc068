// Patience with a file that another process holds for a moment (a backup or
// virus scanner, an updater copying it, another instance deciding the key):
// a sharing or lock failure is tried again, waiting a little longer each time,
// for about two seconds from the first failure.  Nothing waits when the first
// try succeeds.  One object is one budget: a caller that shares it between
// many files waits two seconds at most for all of them.
// Which failures are such a hold is lang_held.h's table.
#pragma once

#include <windows.h>

#include "lang_held.h"

class LngPatience {
  public:
    static constexpr ULONGLONG budgetMs = 2000;

    // True when `error` is a sharing or lock failure and there is time left:
    // waits a little, longer each time, and the caller tries again.
    bool again(DWORD error) {
        if (lngHeldBy(error, 0) != LngHeld::Moment)
            return false;
        const ULONGLONG now = GetTickCount64();
        if (start_ == 0)
            start_ = now;
        if (now - start_ >= budgetMs)
            return false;
        Sleep(delayMs_);
        if (delayMs_ < 50)
            delayMs_ *= 2;
        return true;
    }

  private:
    ULONGLONG start_ = 0;
    DWORD delayMs_ = 1;
};

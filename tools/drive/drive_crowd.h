// Several first runs of one installation at once: instances started
// suspended and let go together, each watched on a thread of its own, and
// what came of them counted: exit codes, boxes, and choices lost (stored
// under a key that the guide file no longer holds).
//
// Counting lost choices looks at every per-user value made during the round,
// so nothing else may store choices meanwhile (RUN_SERIAL in CTest).
#pragma once

#include "drive_installation.h"

#include <functional>
#include <string>
#include <vector>

namespace drive {

struct CrowdTally {
    int instances = 0;
    int exitedZero = 0;
    int exitedFailure = 0; // -1
    int exitedOther = 0;   // anything else: killed, crashed, not started
    int boxes = 0;         // error boxes seen (answered with OK)
    int otherWindows = 0;  // dialogs and anything else (ended)
    int hung = 0;          // did not end within the time
    int lostChoices = 0;   // values stored under keys the guide file lost
    int keysMade = 0;      // distinct keys that got a value during the round
    bool keyWhole = false; // the guide file holds one 38-character key at the end
    std::string problems;  // starts that failed, hangs, with the program's windows
};

// The names of the per-user values under the settings key.
std::vector<std::string> userValueNames();

// Runs the installation's program once for each tail, all at once, and
// counts.  The installation is laid out by the caller; `resumed` is called
// the moment the instances are let go.
CrowdTally runCrowd(const Installation& installation, const std::vector<std::string>& tails,
                    DWORD timeoutMs, const std::function<void()>& resumed = nullptr);

} // namespace drive

// What the platform says, taken in the test's own process so that the
// expectations hold in any locale (language names: drive_installation.h):
// the order of a sorted list box, the caption of an error box, whether boxes show at all.
#pragma once

#include <windows.h>

#include "testkit_drive.h"

#include <string>
#include <vector>

namespace testkit {

// `names` in the order a sorted list box (LBS_SORT) of this process shows them.
std::vector<std::string> listBoxOrder(const std::vector<std::string>& names);

// A reference MessageBoxA(NULL, text, NULL, MB_ICONERROR) shown by a thread of
// this process, read and closed: whether boxes really come up (with no working
// display MessageBoxA returns at once) and the system's caption for errors.
// Checked once per process.
struct DisplayCheck {
    bool works = false;
    std::string why; // when it does not work: what is missing and how to get it
    std::string errorCaption;
    // The reference box as it is made: buttons, styles, owner.
    ErrorBoxView referenceBox;
};
const DisplayCheck& displayCheck();

} // namespace testkit

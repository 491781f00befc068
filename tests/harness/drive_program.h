// The program's outside values that the drivers (tools/drive) go by, for the
// tests: their own statement of them (contract.h), never the program's
// headers.  The tools compile the drivers against the program's headers
// instead (tools/drive/program/drive_program.h).
#pragma once

#include "contract.h"

namespace drive::program {

using contract::exitFailure;
using contract::exitSuccess;
using contract::guideKeyMinLength;
using contract::listBoxId;
using contract::nameSize;
using contract::okButtonId;
using contract::settingsKey;
using contract::textSize;

} // namespace drive::program

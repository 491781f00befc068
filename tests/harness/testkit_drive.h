// The drivers (tools/drive) under the harness's name: a test writes
// testkit::run or testkit::Installation as it writes the harness's own
// testkit::Case.
#pragma once

#include "drive_crowd.h"
#include "drive_files.h"
#include "drive_holder.h"
#include "drive_installation.h"
#include "drive_process.h"
#include "drive_registry.h"
#include "drive_windows.h"

namespace testkit {
using namespace drive;
} // namespace testkit

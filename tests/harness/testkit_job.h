// Running a command whose work goes on in processes it starts: an installer
// that hands over to a copy of itself, or to the installer service.  The
// command runs in a job object, and the run ends when the last process of
// the job has.
#pragma once

#include <windows.h>

#include "testkit_drive.h"

#include <string>

namespace testkit {

// CreateProcess with exactly `commandLine` (program name first), then waits,
// within `timeoutMs`, until that process and every process it started have
// ended; the exit code is the first process's.  On a timeout the job is
// ended, and so is every process whose image lies in `strayFolder` (when
// given): a program started outside the job, as an MSI custom action is, by
// the installer service.  Meanwhile every visible top-level window of a
// process whose image lies in `strayFolder` goes to `windows`, as it is first
// seen (nothing answers it: a window there is one nobody may have to answer).
// `problem` says what went wrong, naming those windows.
RunResult runJob(const std::string& commandLine, DWORD timeoutMs,
                 const std::string& strayFolder = std::string());

// Ends every process whose image lies in `folder` (ending with a backslash).
void endProcessesIn(const std::string& folder);

} // namespace testkit

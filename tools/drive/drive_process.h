// Running the program: started with an exact command line, its windows
// watched and answered as they come up, its exit code read, a hang ended.
#pragma once

#include <windows.h>

#include "drive_handles.h"
#include "drive_windows.h"

#include <functional>
#include <string>
#include <vector>

namespace drive {

struct SeenWindow {
    HWND window = nullptr;
    WindowKind kind = WindowKind::Other;
    std::string className;
    std::string caption;
};
std::string describe(const SeenWindow& seen);
// What a window is and says, as first seen.
SeenWindow see(HWND window);

// Called once for each visible top-level window of the program, as soon as
// it is first seen.  False for a window the caller did not expect: the watch
// then stops and the process is ended.
using WindowHandler = std::function<bool(const SeenWindow&)>;

// A Windows error code as "error 2 (The system cannot find the file
// specified.)": the number and the system's own text for it.
std::string describeError(DWORD error);

// A started process, or why it could not be started.
struct Started {
    LngProcess process;
    DWORD processId = 0;
    HDESK desktop = nullptr; // the desktop it runs on, when not the caller's (not owned)
    std::string problem;
};

// A desktop to start a program on in place of the caller's: its name as
// STARTUPINFO takes it ("station\desktop") and an open handle to it.
struct Desktop {
    std::string name;
    HDESK handle = nullptr;
};

// CreateProcess with exactly `commandLine` (program name included) in the
// program's folder, or in `workingFolder`.  A start that Wine refuses under
// load with ERROR_INTERNAL_ERROR before the program runs is tried again.
Started start(const std::string& program, const std::string& commandLine);
Started start(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder);
// The same start with `creationFlags` (CREATE_SUSPENDED,
// DEBUG_ONLY_THIS_PROCESS); the main thread's handle goes to `thread` when
// given (to resume a suspended start), else it is closed.  On `desktop` when
// given.
Started start(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder, DWORD creationFlags, LngThread* thread,
              const Desktop* desktop = nullptr);
// For a program path CreateProcess refuses (260 characters and more): under
// Wine, its Unix loader given the file's Unix path starts it; the process is
// then found by its image path.  `tail` follows the program's name.
Started startThroughWineLoader(const std::string& program, const std::string& tail);

struct RunResult {
    bool started = false;
    bool exited = false;             // ended by itself within the time
    DWORD exitCode = 0;              // GetExitCodeProcess: 0 or 0xFFFFFFFF
    std::vector<SeenWindow> windows; // every window seen, in order
    ULONGLONG elapsedMs = 0;
    std::string problem; // why it did not run or end as it should; empty when it did
};

constexpr DWORD runTimeoutMs = 20000;

// Watches the process until it exits or `timeoutMs` passes (INFINITE: no
// limit); each new window goes to `onWindow` (none: any window is unexpected).
// A process that does not end by itself is ended.  `commandLine` names the
// run in problems.
RunResult watch(Started started, const std::string& commandLine, const WindowHandler& onWindow,
                DWORD timeoutMs = runTimeoutMs);
// start() and watch(); a program path of MAX_PATH characters or more goes
// through startThroughWineLoader.
RunResult run(const std::string& program, const std::string& commandLine,
              const WindowHandler& onWindow, DWORD timeoutMs = runTimeoutMs);
// The same in another working folder (the loader's start for long paths
// keeps its own).
RunResult run(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder, const WindowHandler& onWindow,
              DWORD timeoutMs = runTimeoutMs);

} // namespace drive

// The field around the program: another process's hold on a file that lets
// go at a chosen moment (when the program loads a DLL, or after a delay),
// several instances started suspended and let go together, and a program
// started under Unix limits (Wine only).
#pragma once

#include <windows.h>

#include "drive_handles.h"
#include "drive_process.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drive {

// A file held open by this process with `access`, `share` and `flags`
// (FILE_FLAG_DELETE_ON_CLOSE, say), until release() (callable from any
// thread, more than once) or the object goes.
class FileHolder {
  public:
    FileHolder(const std::string& path, DWORD access, DWORD share,
               DWORD flags = FILE_ATTRIBUTE_NORMAL);
    ~FileHolder() { release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const;
    DWORD error() const { return error_; } // why it could not be opened
    // True when this call let go (the first one after the file was held).
    bool release();
    // Makes `bytes` the whole content through the held handle, as another
    // instance writing its key would; false when not held or not written.
    bool write(const std::string& bytes);

  private:
    mutable std::mutex lock_;
    LngFile file_;
    DWORD error_ = 0;
};

// Calls `action` after `delayMs` on a thread of its own, unless cancelled
// first; the object waits for the thread when it goes.
class Timer {
  public:
    Timer(DWORD delayMs, std::function<void()> action);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

  private:
    LngProcess cancel_; // an event
    std::thread thread_;
};

// The program run under this process as its debugger, so that the moment
// it loads a DLL can be acted on while it waits: `onDll` gets the DLL's
// file name in lower case ("ole32.dll") before the program goes on.  The
// debugging thread lives as long as the object; started() hands out the
// process for watch().
class DebuggedStart {
  public:
    using DllHandler = std::function<void(const std::wstring& fileName)>;
    DebuggedStart(const std::string& program, const std::string& commandLine, DllHandler onDll);
    ~DebuggedStart();
    DebuggedStart(const DebuggedStart&) = delete;
    DebuggedStart& operator=(const DebuggedStart&) = delete;

    Started started();

  private:
    void debug(std::string program, std::string commandLine);

    DllHandler onDll_;
    std::mutex lock_;
    std::condition_variable ready_;
    bool startDone_ = false;
    Started started_;
    std::thread thread_;
};

// Starts every command line suspended (all for `program`), then resumes
// them together.  A start that fails leaves its entry with a problem.
std::vector<Started> startTogether(const std::string& program,
                                   const std::vector<std::string>& commandLines);

// A Unix command run by /bin/sh under Wine, its words given as they stand
// (each is quoted for the shell here).  Gives the shell's exit status, or
// -1 when it could not be run or did not end within `timeoutMs`; `problem`
// says why.
int runUnixShell(const std::string& script, const std::vector<std::string>& arguments,
                 DWORD timeoutMs, std::string* problem);
// The Unix path of a Windows path under Wine; empty when not Wine.
std::string unixPathOf(const std::string& path);
// Wine's loader (WINELOADER), as a Unix path; empty when not Wine.
std::string wineLoader();

} // namespace drive

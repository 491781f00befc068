#include "drive_holder.h"
#include "drive_handles.h"

#include "drive_files.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace drive {

FileHolder::FileHolder(const std::string& path, DWORD access, DWORD share, DWORD flags) {
    file_.reset(CreateFileW(extendedPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                            flags, nullptr));
    if (!file_.valid())
        error_ = GetLastError();
}

bool FileHolder::holding() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return file_.valid();
}

bool FileHolder::release() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!file_.valid())
        return false;
    file_.reset();
    return true;
}

bool FileHolder::write(const std::string& bytes) {
    const std::lock_guard<std::mutex> guard(lock_);
    DWORD written = 0;
    return file_.valid() && SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) == 0 &&
           SetEndOfFile(file_.get()) &&
           WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size() && FlushFileBuffers(file_.get());
}

Timer::Timer(DWORD delayMs, std::function<void()> action)
    : cancel_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    const HANDLE cancel = cancel_.get();
    thread_ = std::thread([cancel, delayMs, action] {
        if (WaitForSingleObject(cancel, delayMs) == WAIT_TIMEOUT)
            action();
    });
}

Timer::~Timer() {
    SetEvent(cancel_.get());
    if (thread_.joinable())
        thread_.join();
}

namespace {

// The file name of a DLL the debuggee loads, lower case; empty if unknown.
std::wstring loadedFileName(HANDLE file) {
    wchar_t path[1024];
    const DWORD length = GetFinalPathNameByHandleW(file, path, 1024, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= 1024)
        return std::wstring();
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name = name.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name;
}

} // namespace

DebuggedStart::DebuggedStart(const std::string& program, const std::string& commandLine,
                             DllHandler onDll)
    : onDll_(std::move(onDll)) {
    // Debug events go to the thread that started the process.
    thread_ = std::thread(&DebuggedStart::debug, this, program, commandLine);
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait(guard, [this] { return startDone_; });
}

DebuggedStart::~DebuggedStart() {
    if (thread_.joinable())
        thread_.join();
}

Started DebuggedStart::started() {
    const std::lock_guard<std::mutex> guard(lock_);
    Started copy;
    copy.processId = started_.processId;
    copy.problem = started_.problem;
    HANDLE duplicate = nullptr;
    if (started_.process.valid() &&
        DuplicateHandle(GetCurrentProcess(), started_.process.get(), GetCurrentProcess(),
                        &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        copy.process.reset(duplicate);
    return copy;
}

void DebuggedStart::debug(std::string program, std::string commandLine) {
    // The debugger is the thread that starts the program.
    Started started =
        start(program, commandLine, folderOf(program), DEBUG_ONLY_THIS_PROCESS, nullptr);
    const bool ok = started.process.valid();
    if (!ok)
        started.problem += "\n  under this process as its debugger";
    {
        const std::lock_guard<std::mutex> guard(lock_);
        started_ = std::move(started);
        startDone_ = true;
    }
    ready_.notify_all();
    if (!ok)
        return;

    bool firstBreak = true;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, INFINITE))
            return;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile != nullptr)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile != nullptr) {
                const std::wstring name = loadedFileName(event.u.LoadDll.hFile);
                CloseHandle(event.u.LoadDll.hFile);
                if (onDll_)
                    onDll_(name);
            }
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The system's breakpoint at the start is the debugger's; every
            // other exception is the program's own to handle.
            if (firstBreak &&
                event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
                firstBreak = false;
            } else {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            return;
    }
}

std::vector<Started> startTogether(const std::string& program,
                                   const std::vector<std::string>& commandLines) {
    std::vector<Started> all;
    std::vector<LngThread> threads;
    const std::string folder = folderOf(program);
    for (const std::string& commandLine : commandLines) {
        LngThread thread;
        all.push_back(start(program, commandLine, folder, CREATE_SUSPENDED, &thread));
        if (thread.valid())
            threads.push_back(std::move(thread));
    }
    for (const LngThread& thread : threads)
        ResumeThread(thread.get());
    return all;
}

namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);
using DosFileName = WCHAR*(CDECL*)(const char*);

template <typename Function> Function wineExport(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

std::wstring dosPathOf(const std::string& unixPath) {
    const auto dosFileName = wineExport<DosFileName>("wine_get_dos_file_name");
    if (dosFileName == nullptr)
        return std::wstring();
    const LngHeapBlock dos(dosFileName(unixPath.c_str()));
    return dos.valid() ? std::wstring(static_cast<const WCHAR*>(dos.get())) : std::wstring();
}

} // namespace

std::string unixPathOf(const std::string& path) {
    const auto unixFileName = wineExport<UnixFileName>("wine_get_unix_file_name");
    if (unixFileName == nullptr)
        return std::string();
    const LngHeapBlock name(unixFileName(widen(path).c_str()));
    return name.valid() ? std::string(static_cast<const char*>(name.get())) : std::string();
}

std::string wineLoader() {
    char loader[1024];
    const DWORD length = GetEnvironmentVariableA("WINELOADER", loader, sizeof loader);
    return length > 0 && length < sizeof loader ? std::string(loader, length) : std::string();
}

int runUnixShell(const std::string& script, const std::vector<std::string>& arguments,
                 DWORD timeoutMs, std::string* problem) {
    const std::wstring shell = dosPathOf("/bin/sh");
    if (shell.empty()) {
        *problem = "not Wine: no Unix shell to run \"" + script + "\"";
        return -1;
    }
    // The shell's status lands in a file of ours: a Unix process started
    // from here gives no handle to wait on.
    char temp[MAX_PATH];
    char marker[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0 || GetTempFileNameA(temp, "ush", 0, marker) == 0) {
        *problem = "no temp file for the shell's status";
        return -1;
    }
    const std::string markerUnix = unixPathOf(marker);
    // Quotes inside the script are escaped for the command line's rules.
    std::string body = "( " + script + " ); echo $? > '" + markerUnix + "'";
    std::string escaped;
    for (char c : body)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    std::wstring line = L"/bin/sh -c \"" + widen(escaped) + L"\" sh";
    for (const std::string& argument : arguments)
        line += L" \"" + widen(argument) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    if (!CreateProcessW(shell.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &created)) {
        *problem = "the Unix shell does not start (error " + std::to_string(GetLastError()) + ")";
        DeleteFileA(marker);
        return -1;
    }
    CloseHandle(created.hProcess);
    CloseHandle(created.hThread);
    std::string status;
    const bool ended = waitFor(
        [&] {
            status = readFile(marker);
            return !status.empty() && status.back() == '\n';
        },
        timeoutMs);
    DeleteFileA(marker);
    if (!ended) {
        *problem = "the Unix command \"" + script + "\" did not end within " +
                   std::to_string(timeoutMs) + " ms";
        return -1;
    }
    return std::atoi(status.c_str());
}

} // namespace drive

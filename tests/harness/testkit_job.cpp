/*
 * Runs a command inside a job object and follows it until the job has no process left or the time
 * is up. The process is created suspended, put in the job and only then resumed, so whatever it
 * starts is counted from the beginning. Two waiting loops follow, first for the process itself and
 * then for the job's completion port, and both look at the stray folder's windows between short
 * waits. The handles are held by owning objects, and closing the job's handle also ends what still
 * runs in it.
 */
#include "testkit_job.h"
#include "testkit_drive.h"

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace testkit {

namespace {

// Job objects and completion ports close with CloseHandle, null when empty.
using LngJob = LngHandle<LngObjectTraits>;
using LngPort = LngHandle<LngObjectTraits>;

// Reads the calling thread's last error, so it must be called before another API call can
// overwrite it.
std::string lastError(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// Compares the start of the image path without regard to case. The folder must end with a
// backslash, or C:\App would match C:\Apple\x.exe too. A process that cannot be opened or queried
// counts as outside.
bool imageIn(DWORD processId, const std::string& folder) {
    const LngProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    char image[MAX_PATH];
    DWORD length = MAX_PATH;
    return process.valid() && QueryFullProcessImageNameA(process.get(), 0, image, &length) &&
           _strnicmp(image, folder.c_str(), folder.size()) == 0;
}

// Watches the visible top-level windows of the processes whose image lies in
// a folder, each window recorded once.
class FolderWindows {
  public:
    explicit FolderWindows(const std::string& folder) : folder_(folder) {}

    void look(std::vector<SeenWindow>* windows) {
        if (folder_.empty())
            return;
        std::vector<HWND> visible;
        // The callback has no captures, as a plain function pointer is needed, so the vector
        // travels through the LPARAM. Returning TRUE keeps the enumeration going.
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                if (IsWindowVisible(window))
                    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&visible));
        for (HWND window : visible) {
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            // The answer is kept for each process id, so repeated looks do not open every process
            // on the desktop again.
            auto known = inFolder_.find(processId);
            if (known == inFolder_.end())
                known = inFolder_.emplace(processId, imageIn(processId, folder_)).first;
            // The window is inserted only when its process lies in the folder; a failed insert
            // means that it was already recorded.
            if (!known->second || !seen_.insert(window).second)
                continue;
            windows->push_back(see(window));
        }
    }

  private:
    std::string folder_;
    std::map<DWORD, bool> inFolder_;
    std::set<HWND> seen_;
};

// How often the windows are looked at while the run goes on.
constexpr DWORD windowLookMs = 50;

} // namespace

void endProcessesIn(const std::string& folder) {
    const LngSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // An empty folder must stop here: a comparison of zero characters is always equal and would
    // match every process that can be opened.
    if (!snapshot.valid() || folder.empty())
        return;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        // Both rights are asked for at once; a process that refuses either of them is passed over.
        const LngProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                             FALSE, entry.th32ProcessID));
        if (!process.valid())
            continue;
        char image[MAX_PATH];
        DWORD length = MAX_PATH;
        if (QueryFullProcessImageNameA(process.get(), 0, image, &length) &&
            _strnicmp(image, folder.c_str(), folder.size()) == 0)
            TerminateProcess(process.get(), 1);
    }
}

RunResult runJob(const std::string& commandLine, DWORD timeoutMs, const std::string& strayFolder) {
    RunResult result;
    const ULONGLONG begin = GetTickCount64();
    const LngJob job(CreateJobObjectA(nullptr, nullptr));
    const LngPort port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job.valid() || !port.valid()) {
        result.problem = lastError("no job object");
        return result;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // With this limit, a return on any path below leaves no process of the job running once the
    // handle closes.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // The port is attached while the job is still empty, so no message about its processes can be
    // missed.
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.get(), port.get()};
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof association)) {
        result.problem = lastError("the job object could not be set up");
        return result;
    }

    // CreateProcessA takes a writable command line, hence the copy with its own NUL.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    // Under load Wine now and then refuses a start with ERROR_INTERNAL_ERROR
    // before the program runs at all; such a start is tried again.
    BOOL ok = FALSE;
    DWORD error = 0;
    // At most three starts are tried, and any error other than ERROR_INTERNAL_ERROR ends the loop
    // at once.
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        // Suspended, the program cannot start a child before it is in the job; later children join
        // the job by inheritance.
        ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                            nullptr, nullptr, &startup, &created);
        error = ok ? 0 : GetLastError();
        if (!ok && error != ERROR_INTERNAL_ERROR)
            break;
    }
    if (!ok) {
        result.problem = "cannot start (error " + std::to_string(error) + "): " + commandLine;
        return result;
    }
    const LngProcess process(created.hProcess);
    const LngThread thread(created.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        result.problem = lastError("the process could not be put in a job");
        // The process is not in the job here, so closing the job would leave it suspended for
        // good.
        TerminateProcess(process.get(), 1);
        return result;
    }
    result.started = true;
    ResumeThread(thread.get());

    // Counted from the entry of the function, so the set-up and repeated starts use up the same
    // time limit.
    const ULONGLONG deadline = begin + timeoutMs;
    auto remaining = [deadline]() {
        const ULONGLONG now = GetTickCount64();
        // The test comes before the subtraction because unsigned values would wrap round once the
        // deadline has passed.
        return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    };
    FolderWindows windows(strayFolder);
    bool ended = false;
    for (;;) {
        windows.look(&result.windows);
        // Each wait is cut to what is left: with 20 ms to go it lasts 20 ms, not 50.
        if (WaitForSingleObject(process.get(), std::min(windowLookMs, remaining())) ==
            WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (remaining() == 0)
            break;
    }
    // The first process may hand over and return at once (an NSIS uninstaller
    // runs a copy of itself from the temp folder): the job tells when the last
    // of its processes is gone.
    while (ended) {
        windows.look(&result.windows);
        DWORD message = 0;
        ULONG_PTR completionKey = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (!GetQueuedCompletionStatus(port.get(), &message, &completionKey, &overlapped,
                                       std::min(windowLookMs, remaining()))) {
            // A null overlapped with WAIT_TIMEOUT means only that no message came in this slice;
            // while time is left, the windows are looked at again.
            if (overlapped == nullptr && GetLastError() == WAIT_TIMEOUT && remaining() > 0)
                continue;
            // Clearing the flag sends a job that did not finish into the timeout branch below,
            // although its first process has ended.
            ended = false;
            break;
        }
        // The port also reports processes that start or exit; those messages are read and dropped
        // until the count reaches zero.
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
            break;
    }
    // A last look before anything is ended, so that a window still open can be named in the
    // problem.
    windows.look(&result.windows);
    result.elapsedMs = GetTickCount64() - begin;
    std::string seen;
    for (const SeenWindow& window : result.windows)
        seen += "\n  a window of " + strayFolder + ": " + describe(window);
    if (!ended) {
        TerminateJobObject(job.get(), 1);
        endProcessesIn(strayFolder);
        result.problem = "still running after " + std::to_string(timeoutMs) +
                         " ms (a window waiting for an answer?): " + commandLine + seen;
        return result;
    }
    // A stray window is a problem even when every process ended by itself; the exit code is filled
    // in all the same.
    result.problem = seen.empty() ? std::string() : "windows shown:" + seen;
    GetExitCodeProcess(process.get(), &result.exitCode);
    result.exited = true;
    return result;
}

} // namespace testkit

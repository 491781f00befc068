/*
 * Starts a program and polls it from outside until it exits, shows an unexpected window or runs
 * out of time. The start overloads end in one CreateProcessA call, and run chooses between that
 * and Wine's loader by the length of the program's path. Either way the result is a Started, which
 * watch takes over by value together with its process handle. A failed start travels as an empty
 * handle with a problem text, so run passes it to watch unchecked and watch turns it into a failed
 * RunResult.
 */
#include "drive_process.h"
#include "drive_handles.h"

#include "drive_files.h"

#include <tlhelp32.h>

#include <set>
#include <utility>

namespace drive {

namespace {

// The running process whose image is `program`, opened for watching; empty
// when none shows up within `timeoutMs`.
Started openProcessOf(const std::string& program, DWORD timeoutMs) {
    // The process list gives a bare file name, so the folder's length is cut from the front of the
    // path, with both measured in wide characters.
    const std::string name = narrow(widen(program).substr(widen(folderOf(program)).size()));
    Started found;
    waitFor(
        [&] {
            // A snapshot is frozen when taken, so each poll needs a new one to notice a process
            // that started since.
            const LngSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
            PROCESSENTRY32 entry = {};
            // Process32First fails unless dwSize is filled in beforehand.
            entry.dwSize = sizeof entry;
            for (BOOL more = snapshot.valid() && Process32First(snapshot.get(), &entry);
                 more && !found.process.valid(); more = Process32Next(snapshot.get(), &entry)) {
                // The name is only a cheap first filter: copies of the program in other folders
                // share it, so the full image path decides below.
                if (lstrcmpiA(entry.szExeFile, name.c_str()) != 0)
                    continue;
                // These rights serve the later steps too: SYNCHRONIZE for the waits in watch(),
                // PROCESS_TERMINATE for ending a hang.
                LngProcess process(
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, entry.th32ProcessID));
                char image[2048];
                // The call takes the buffer size here and overwrites it with the path's length, so
                // it is set anew for each candidate.
                DWORD length = sizeof image;
                if (process.valid() &&
                    QueryFullProcessImageNameA(process.get(), 0, image, &length) &&
                    lstrcmpiA(image, program.c_str()) == 0) {
                    found.process = std::move(process);
                    found.processId = entry.th32ProcessID;
                }
            }
            return found.process.valid();
        },
        timeoutMs);
    return found;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, because an empty string is found at every position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string describeError(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // System messages usually end in a line break, which would push the closing parenthesis onto a
    // line of its own. When the system has no text, length is 0 and just the number is given.
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        text[--length] = '\0';
    return "error " + std::to_string(error) + (length > 0 ? " (" + std::string(text) + ")" : "");
}

// Class and caption come from the record, but the text of an error box is read from the live
// window, so call this while the box is still open.
std::string describe(const SeenWindow& seen) {
    std::string text = "class " + seen.className + ", caption \"" + seen.caption + "\"";
    if (seen.kind == WindowKind::ErrorBox)
        text += ", box text \"" +
                replaceAll(windowText(GetDlgItem(seen.window, 0xFFFF)), "\n", "\\n") + "\"";
    if (seen.kind == WindowKind::Dialog)
        text += ", the selection dialog";
    return text;
}

SeenWindow see(HWND window) {
    SeenWindow seen;
    seen.window = window;
    seen.kind = classify(window);
    seen.className = className(window);
    seen.caption = windowText(window);
    return seen;
}

Started start(const std::string& program, const std::string& commandLine) {
    return start(program, commandLine, folderOf(program));
}

Started start(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder) {
    return start(program, commandLine, workingFolder, 0, nullptr);
}

Started start(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder, DWORD creationFlags, LngThread* thread,
              const Desktop* desktop) {
    Started started;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Declared outside the if because startup keeps a pointer into it until CreateProcessA has
    // run.
    std::vector<char> desktopName;
    if (desktop != nullptr) {
        desktopName.assign(desktop->name.begin(), desktop->name.end());
        desktopName.push_back('\0');
        startup.lpDesktop = desktopName.data();
        // Passed on so that watch() looks for windows on this desktop.
        started.desktop = desktop->handle;
    }
    PROCESS_INFORMATION created = {};
    // CreateProcessA takes a writable, NUL-terminated command line, hence the copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Under load Wine now and then refuses a start with ERROR_INTERNAL_ERROR
    // before the program runs at all; such a start is tried again.
    BOOL ok = FALSE;
    DWORD error = 0;
    int attempts = 0;
    // At most three attempts, and only ERROR_INTERNAL_ERROR leads to another; a missing file, for
    // example, is reported after "1 try".
    while (!ok && attempts < 3) {
        ++attempts;
        ok = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, creationFlags,
                            nullptr, workingFolder.empty() ? nullptr : workingFolder.c_str(),
                            &startup, &created);
        error = ok ? 0 : GetLastError();
        if (!ok && error != ERROR_INTERNAL_ERROR)
            break;
    }
    if (!ok) {
        started.problem =
            "cannot start " + program + ": CreateProcess gave " + describeError(error) + " (" +
            std::to_string(attempts) + (attempts == 1 ? " try)" : " tries)") +
            "\n  command line: " + commandLine + "\n  working folder: " + workingFolder;
        return started;
    }
    started.process.reset(created.hProcess);
    started.processId = created.dwProcessId;
    // Unless moved to the caller, the handle goes at the end of this function. A start with
    // CREATE_SUSPENDED therefore needs `thread`, or the means to resume it is lost.
    LngThread mainThread(created.hThread);
    if (thread != nullptr)
        *thread = std::move(mainThread);
    return started;
}

Started startThroughWineLoader(const std::string& program, const std::string& tail) {
    Started started;
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    using DosFileName = WCHAR*(CDECL*)(const char*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosFileName = reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    char loader[1024];
    // The result is 0 for an unset variable and the needed size when the buffer is too small, so
    // both ends are tested below.
    const DWORD loaderLength = GetEnvironmentVariableA("WINELOADER", loader, sizeof loader);
    if (unixFileName == nullptr || dosFileName == nullptr || loaderLength == 0 ||
        loaderLength >= sizeof loader) {
        started.problem = "CreateProcess refuses a program path of " +
                          std::to_string(program.size()) +
                          " characters, and this is not Wine, whose loader could start it";
        return started;
    }
    // Both names come from the process heap.
    const LngHeapBlock unixProgram(unixFileName(widen(program).c_str()));
    const LngHeapBlock dosLoader(dosFileName(loader));
    if (!unixProgram.valid() || !dosLoader.valid()) {
        started.problem =
            "Wine gives no Unix path for the program or no Windows path for its loader";
        return started;
    }
    // The loader takes its own Unix path as its first argument.
    std::wstring line = L"\"" + widen(loader) + L"\" \"" +
                        widen(static_cast<const char*>(unixProgram.get())) + L"\"" + widen(tail);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created = {};
    // The loader is named twice: by its Windows path for CreateProcessW and by its Unix path
    // inside the command line.
    if (!CreateProcessW(static_cast<const WCHAR*>(dosLoader.get()), &line[0], nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &created)) {
        started.problem = "Wine's loader does not start: " + describeError(GetLastError());
        return started;
    }
    {
        // A Unix program gets no Windows process handle: the loader's go at
        // once, and the program is found by its image.
        const LngProcess loaderProcess(created.hProcess);
        const LngThread loaderThread(created.hThread);
    }
    // This replaces the whole record, so the process id is that of the program found by image and
    // not the loader's.
    started = openProcessOf(program, 10000);
    if (!started.process.valid())
        started.problem = "the program started by Wine's loader never showed up";
    return started;
}

RunResult watch(Started started, const std::string& commandLine, const WindowHandler& onWindow,
                DWORD timeoutMs) {
    RunResult result;
    if (!started.process.valid()) {
        result.problem = started.problem;
        return result;
    }
    result.started = true;
    const HANDLE process = started.process.get();
    // Windows already reported; insert() fails for a repeat, which keeps onWindow to one call per
    // window handle.
    std::set<HWND> known;
    const ULONGLONG begin = GetTickCount64();
    for (;;) {
        // Windows first, then the exit: a window shown just before the end is seen.
        for (HWND window : visibleWindowsOf(started.processId, started.desktop)) {
            if (!known.insert(window).second)
                continue;
            const SeenWindow seen = see(window);
            result.windows.push_back(seen);
            // The empty handler is tested first, since calling an empty std::function throws.
            if (!onWindow || !onWindow(seen)) {
                result.problem = "unexpected window: " + describe(seen);
                break;
            }
        }
        // The break above leaves only the window loop; this one ends the watch.
        if (!result.problem.empty())
            break;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            result.exited = true;
            break;
        }
        // Checked after the exit, so a process that has already ended counts as exited even when
        // the time is up. Time spent inside onWindow counts too.
        if (timeoutMs != INFINITE && GetTickCount64() - begin >= timeoutMs) {
            result.problem = "no end within " + std::to_string(timeoutMs) + " ms";
            break;
        }
        // Waiting on the process instead of sleeping lets an exit cut the 15 ms pause short.
        WaitForSingleObject(process, 15);
    }
    result.elapsedMs = GetTickCount64() - begin;
    if (!result.exited) {
        // Termination is only requested here; without the wait that follows, the exit code could
        // still read STILL_ACTIVE. A process ended this way reports 0xDEAD.
        TerminateProcess(process, 0xDEAD);
        WaitForSingleObject(process, 5000);
    }
    GetExitCodeProcess(process, &result.exitCode);
    if (!result.problem.empty())
        result.problem += "\n  command line: " + commandLine;
    return result;
}

RunResult run(const std::string& program, const std::string& commandLine,
              const WindowHandler& onWindow, DWORD timeoutMs) {
    return run(program, commandLine, folderOf(program), onWindow, timeoutMs);
}

RunResult run(const std::string& program, const std::string& commandLine,
              const std::string& workingFolder, const WindowHandler& onWindow, DWORD timeoutMs) {
    // MAX_PATH is 260 and counts the closing NUL, so a path of 259 characters starts directly and
    // one of 260 goes through the loader.
    if (program.size() < MAX_PATH)
        return watch(start(program, commandLine, workingFolder), commandLine, onWindow, timeoutMs);
    // The loader gets the tail: whatever follows the quoted program name.
    const std::string quoted = "\"" + program + "\"";
    // For the command line "C:\T\a.exe" /x, with the name quoted, the tail is the text from the
    // space before /x onwards. A line that does not begin with the quoted program gives an empty
    // tail.
    const std::string tail =
        commandLine.compare(0, quoted.size(), quoted) == 0 ? commandLine.substr(quoted.size()) : "";
    return watch(startThroughWineLoader(program, tail), commandLine, onWindow, timeoutMs);
}

} // namespace drive

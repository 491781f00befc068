// Times two command lines against each other from inside Wine, so that no run
// pays for the Unix-side launcher: A B A B ..., wall time by
// QueryPerformanceCounter from CreateProcess on.  Before each A run the per-user value VALUE is
// set to RESET ("!" removes it), and after it the value must read EXPECT ("*": any text); a VALUE
// of "-" skips both, for comparing two programs that store nothing.
//
//   bench_harness PAIRS WARMUP TIMEOUT_MS VALUE RESET EXPECT "A command" "B command" [NAMES]
//
// Without NAMES a run is timed until the process ends, which must be with exit code 0 within the
// timeout.  With NAMES a run is timed until the process shows its dialog with NAMES entries in
// list 1001; the harness then presses OK (id 1), and the process must end with 0.
//
// A start that fails is tried again a few times; a pair whose run still fails is left out and
// counted.  Prints one line per pair and a summary line of key=value pairs (medians of the times,
// median and quartiles of the pair-by-pair ratios A/B, measured and failed pairs).  Exits 1 when
// no pair could be measured.  Peak memory is not taken here: under Wine a finished process no
// longer has counters, so the benchmark script reads the maximum resident size instead.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char settingsKey[] = "SOFTWARE\\KAVLO\\Language";
constexpr int startAttempts = 5;
constexpr int listId = 1001;

struct Run {
    double ms = 0;
    bool ok = false;
};

bool setValue(const char* name, const char* text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status;
    if (strcmp(text, "!") == 0) {
        status = RegDeleteValueA(key, name);
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    } else {
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(strlen(text) + 1));
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool valueIs(const char* name, const char* text) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[300] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    return strcmp(text, "*") == 0 ? buffer[0] != '\0' : strcmp(buffer, text) == 0;
}

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct DialogSearch {
    DWORD processId;
    LRESULT names;
    HWND found;
};

// The process's visible dialog whose list holds every name.
BOOL CALLBACK findFilledDialog(HWND window, LPARAM parameter) {
    DialogSearch& search = *reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window))
        return TRUE;
    HWND list = GetDlgItem(window, listId);
    DWORD_PTR count = 0;
    if (list == nullptr ||
        !SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 1000, &count) ||
        static_cast<LRESULT>(count) != search.names)
        return TRUE;
    search.found = window;
    return FALSE;
}

// Starts the command, trying again when the start itself fails (seen on a
// loaded machine as error 1359).
bool start(const char* commandLine, PROCESS_INFORMATION& process, double& started) {
    for (int attempt = 1; attempt <= startAttempts; ++attempt) {
        std::vector<char> line(commandLine, commandLine + strlen(commandLine) + 1);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = now();
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process))
            return true;
        fprintf(stderr, "cannot start (attempt %d of %d): %s (error %lu)\n", attempt, startAttempts,
                commandLine, GetLastError());
        Sleep(200 * attempt);
    }
    return false;
}

Run runOnce(const char* commandLine, DWORD timeoutMs, LRESULT names) {
    Run run;
    PROCESS_INFORMATION process = {};
    double started = 0;
    if (!start(commandLine, process, started))
        return run;
    bool shown = names < 0;
    if (!shown) {
        // The dialog is shown when its modal loop first goes idle; look from then on.
        WaitForInputIdle(process.hProcess, timeoutMs);
        DialogSearch search = {process.dwProcessId, names, nullptr};
        while (now() - started < timeoutMs) {
            EnumWindows(findFilledDialog, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr ||
                WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
                break;
            Sleep(1);
        }
        run.ms = now() - started;
        shown = search.found != nullptr;
        if (shown)
            PostMessageW(search.found, WM_COMMAND, IDOK, 0);
        else
            fprintf(stderr, "no dialog with %ld names: %s\n", static_cast<long>(names),
                    commandLine);
    }
    const double left = timeoutMs - (now() - started);
    const DWORD waited =
        WaitForSingleObject(process.hProcess, left > 0 ? static_cast<DWORD>(left) : 0);
    if (names < 0)
        run.ms = now() - started;
    DWORD code = 0xDEAD;
    if (waited != WAIT_OBJECT_0) {
        fprintf(stderr, "timed out after %lu ms (a window open?): %s\n", timeoutMs, commandLine);
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, 5000);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
        if (code != 0)
            fprintf(stderr, "exit code 0x%lX: %s\n", code, commandLine);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.ok = shown && waited == WAIT_OBJECT_0 && code == 0;
    return run;
}

// The q-quantile by linear interpolation between order statistics.
double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const size_t above = below + 1 < values.size() ? below + 1 : below;
    const double fraction = position - static_cast<double>(below);
    return values[below] + fraction * (values[above] - values[below]);
}

double median(const std::vector<double>& values) {
    return quantile(values, 0.5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 10) {
        fprintf(stderr,
                "usage: bench_harness PAIRS WARMUP TIMEOUT_MS VALUE RESET EXPECT A B [NAMES]\n");
        return 2;
    }
    const int pairs = atoi(argv[1]);
    const int warmup = atoi(argv[2]);
    const DWORD timeoutMs = static_cast<DWORD>(atoi(argv[3]));
    const char* valueName = argv[4];
    const char* reset = argv[5];
    const char* expect = argv[6];
    const char* commandA = argv[7];
    const char* commandB = argv[8];
    const LRESULT names = argc == 10 ? atoi(argv[9]) : -1;
    const bool checked = strcmp(valueName, "-") != 0;

    int failed = 0;
    std::vector<double> timeA, timeB, ratio;
    for (int i = -warmup; i < pairs; ++i) {
        if (checked && !setValue(valueName, reset)) {
            fprintf(stderr, "cannot reset the stored choice\n");
            return 1;
        }
        const Run a = runOnce(commandA, timeoutMs, names);
        const bool stored = a.ok && (!checked || valueIs(valueName, expect));
        if (a.ok && !stored)
            fprintf(stderr, "choice not stored: %s\n", commandA);
        const Run b = runOnce(commandB, timeoutMs, names);
        printf("%s %3d  A %9.2f ms %s  B %9.2f ms %s\n", i < 0 ? "warm-up" : "pair   ",
               i < 0 ? i + warmup + 1 : i + 1, a.ms, stored ? "ok" : "FAILED", b.ms,
               b.ok ? "ok" : "FAILED");
        if (i < 0)
            continue;
        if (!stored || !b.ok) {
            ++failed;
            continue;
        }
        timeA.push_back(a.ms);
        timeB.push_back(b.ms);
        ratio.push_back(a.ms / b.ms);
    }
    printf("summary a_ms=%.2f b_ms=%.2f ratio=%.4f ratio_q1=%.4f ratio_q3=%.4f measured=%d "
           "failed=%d\n",
           median(timeA), median(timeB), median(ratio), quantile(ratio, 0.25),
           quantile(ratio, 0.75), static_cast<int>(ratio.size()), failed);
    fflush(stdout);
    return ratio.empty() ? 1 : 0;
}

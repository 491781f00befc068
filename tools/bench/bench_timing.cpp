#include "bench_timing.h"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

const char settingsKey[] = "SOFTWARE\\KAVLO\\Language";
constexpr int startAttempts = 5;
constexpr int listId = 1001;

struct Run {
    double ms = 0;
    bool ok = false;
};

bool setValue(const std::string& name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status;
    if (text == "!") {
        status = RegDeleteValueA(key, name.c_str());
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    } else {
        status = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1));
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool valueIs(const std::string& name, const std::string& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[300] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    return text == "*" ? buffer[0] != '\0' : text == buffer;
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
bool start(const std::string& commandLine, PROCESS_INFORMATION& process, double& started,
           FILE* log) {
    for (int attempt = 1; attempt <= startAttempts; ++attempt) {
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = now();
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &process))
            return true;
        fprintf(log, "cannot start (attempt %d of %d): %s (error %lu)\n", attempt, startAttempts,
                commandLine.c_str(), GetLastError());
        Sleep(200 * attempt);
    }
    return false;
}

Run runOnce(const std::string& commandLine, DWORD timeoutMs, LRESULT names, FILE* log) {
    Run run;
    PROCESS_INFORMATION process = {};
    double started = 0;
    if (!start(commandLine, process, started, log))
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
            fprintf(log, "no dialog with %ld names: %s\n", static_cast<long>(names),
                    commandLine.c_str());
    }
    const double left = timeoutMs - (now() - started);
    const DWORD waited =
        WaitForSingleObject(process.hProcess, left > 0 ? static_cast<DWORD>(left) : 0);
    if (names < 0)
        run.ms = now() - started;
    DWORD code = 0xDEAD;
    if (waited != WAIT_OBJECT_0) {
        fprintf(log, "timed out after %lu ms (a window open?): %s\n", timeoutMs,
                commandLine.c_str());
        TerminateProcess(process.hProcess, 0xDEAD);
        WaitForSingleObject(process.hProcess, 5000);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
        if (code != 0)
            fprintf(log, "exit code 0x%lX: %s\n", code, commandLine.c_str());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.ok = shown && waited == WAIT_OBJECT_0 && code == 0;
    return run;
}

} // namespace

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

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

Timing compare(const Comparison& comparison, FILE* log) {
    const bool checked = !comparison.value.empty();
    fprintf(log, "== %s vs %s (%d pairs, %d warm-up%s)\n", comparison.commandA.c_str(),
            comparison.commandB.c_str(), comparison.pairs, comparison.warmup,
            comparison.names < 0 ? "" : ", until the dialog shows every name");
    Timing timing;
    std::vector<double> timeA, timeB, ratio;
    const double started = now();
    for (int i = -comparison.warmup; i < comparison.pairs; ++i) {
        if (checked && !setValue(comparison.value, comparison.reset)) {
            fprintf(log, "cannot reset the stored choice %s\n", comparison.value.c_str());
            ++timing.failed;
            continue;
        }
        const Run a = runOnce(comparison.commandA, comparison.timeoutMs, comparison.names, log);
        const bool stored = a.ok && (!checked || valueIs(comparison.value, comparison.expect));
        if (a.ok && !stored)
            fprintf(log, "choice not stored: %s\n", comparison.commandA.c_str());
        const Run b = runOnce(comparison.commandB, comparison.timeoutMs, comparison.names, log);
        fprintf(log, "%s %3d  A %9.2f ms %s  B %9.2f ms %s\n", i < 0 ? "warm-up" : "pair   ",
                i < 0 ? i + comparison.warmup + 1 : i + 1, a.ms, stored ? "ok" : "FAILED", b.ms,
                b.ok ? "ok" : "FAILED");
        fflush(log);
        // A case takes up to minutes: a line now and then says how far it is.
        const int done = i + 1;
        const int step = comparison.pairs < 5 ? 1 : comparison.pairs / 5;
        if (done > 0 && (done % step == 0 || done == comparison.pairs)) {
            printf("     %3d of %d pairs, %.0f s\n", done, comparison.pairs,
                   (now() - started) / 1000.0);
            fflush(stdout);
        }
        if (i < 0)
            continue;
        if (!stored || !b.ok) {
            ++timing.failed;
            continue;
        }
        timeA.push_back(a.ms);
        timeB.push_back(b.ms);
        ratio.push_back(a.ms / b.ms);
    }
    timing.aMs = quantile(timeA, 0.5);
    timing.bMs = quantile(timeB, 0.5);
    timing.ratio = quantile(ratio, 0.5);
    timing.ratioQ1 = quantile(ratio, 0.25);
    timing.ratioQ3 = quantile(ratio, 0.75);
    timing.measured = static_cast<int>(ratio.size());
    return timing;
}

} // namespace bench

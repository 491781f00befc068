// Times two command lines against each other from inside Wine, so that no run
// pays for the Unix-side launcher: A B A B ..., wall time by
// QueryPerformanceCounter around CreateProcess and the wait.  Every run must exit 0 within the
// timeout; before each A run the per-user value VALUE is set to RESET, and after it the value must
// read EXPECT (the choice was stored); a VALUE of "-" skips both, for comparing two programs that
// store nothing.
//
//   bench_harness PAIRS WARMUP TIMEOUT_MS VALUE RESET EXPECT "A command" "B command"
//
// Prints one line per pair and a summary line of key=value pairs (medians of
// the times, median and quartiles of the pair-by-pair ratios A/B).  Exits 1 when any run failed.
// Peak memory is not taken here: under Wine a finished process no longer has
// counters, so the benchmark script reads the maximum resident size instead.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char settingsKey[] = "SOFTWARE\\KAVLO\\Language";

struct Run {
    double ms = 0;
    bool ok = false;
};

bool setValue(const char* name, const char* text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                       static_cast<DWORD>(strlen(text) + 1));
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
    return status == ERROR_SUCCESS && type == REG_SZ && strcmp(buffer, text) == 0;
}

Run runOnce(const char* commandLine, DWORD timeoutMs) {
    Run run;
    std::vector<char> line(commandLine, commandLine + strlen(commandLine) + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fprintf(stderr, "cannot start: %s (error %lu)\n", commandLine, GetLastError());
        return run;
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, timeoutMs);
    QueryPerformanceCounter(&end);
    run.ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
             static_cast<double>(frequency.QuadPart);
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
    run.ok = waited == WAIT_OBJECT_0 && code == 0;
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
    if (argc != 9) {
        fprintf(stderr, "usage: bench_harness PAIRS WARMUP TIMEOUT_MS VALUE RESET EXPECT A B\n");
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

    bool failed = false;
    std::vector<double> timeA, timeB, ratio;
    for (int i = -warmup; i < pairs; ++i) {
        const bool checked = strcmp(valueName, "-") != 0;
        if (checked && !setValue(valueName, reset)) {
            fprintf(stderr, "cannot reset the stored choice\n");
            return 1;
        }
        const Run a = runOnce(commandA, timeoutMs);
        const bool stored = a.ok && (!checked || valueIs(valueName, expect));
        if (a.ok && !stored)
            fprintf(stderr, "choice not stored: %s\n", commandA);
        const Run b = runOnce(commandB, timeoutMs);
        printf("%s %3d  A %9.2f ms %s  B %9.2f ms %s\n", i < 0 ? "warm-up" : "pair   ",
               i < 0 ? i + warmup + 1 : i + 1, a.ms, stored ? "ok" : "FAILED", b.ms,
               b.ok ? "ok" : "FAILED");
        if (!stored || !b.ok)
            failed = true;
        if (i < 0)
            continue;
        timeA.push_back(a.ms);
        timeB.push_back(b.ms);
        ratio.push_back(a.ms / b.ms);
    }
    printf("summary a_ms=%.2f b_ms=%.2f ratio=%.4f ratio_q1=%.4f ratio_q3=%.4f failed=%d\n",
           median(timeA), median(timeB), median(ratio), quantile(ratio, 0.25),
           quantile(ratio, 0.75), failed ? 1 : 0);
    fflush(stdout);
    return failed ? 1 : 0;
}

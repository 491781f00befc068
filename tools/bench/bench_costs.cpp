#include "bench_costs.h"

#include "bench_timing.h"
#include "langselect/lang_sizes.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

template <typename Work> Cost timed(const char* name, int calls, Work work) {
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const double start = now();
        for (int i = 0; i < calls; ++i)
            work(i);
        rounds.push_back((now() - start) / calls);
    }
    return {name, quantile(rounds, 0.5)};
}

// The first load in a fresh process (ole32_load.exe beside this program,
// which gives the microseconds as its exit code); -1 when it cannot be run.
double firstOle32Load() {
    char path[lngPathSize];
    const DWORD length = GetModuleFileNameA(nullptr, path, lngPathSize);
    char* slash = strrchr(path, '\\');
    if (length == 0 || length >= lngPathSize || slash == nullptr ||
        static_cast<size_t>(slash + 1 - path) + sizeof "ole32_load.exe" > sizeof path)
        return -1;
    strcpy(slash + 1, "ole32_load.exe");
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return -1;
        DWORD code = 0;
        const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
                           GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (!ended || static_cast<int>(code) < 0)
            return -1;
        runs.push_back(code / 1000.0);
    }
    return quantile(runs, 0.5);
}

} // namespace

std::vector<Cost> platformCosts(const std::string& folder, const std::string& stem,
                                bool withLibraryLoad) {
    const std::string guidePattern = folder + "\\*.lng";
    const std::string packPattern = folder + "\\" + stem + ".*";
    const std::string guide = folder + "\\" + stem + ".lng";
    std::string pack;
    std::vector<Cost> costs;

    costs.push_back(timed("search \"<stem>.*\", every entry", 1, [&](int) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(packPattern.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            if (pack.empty() && strstr(entry.cFileName, ".lng") == nullptr)
                pack = folder + "\\" + entry.cFileName;
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }));
    costs.push_back(timed("search \"*.lng\", first entry (guide file lookup)", 5, [&](int) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(guidePattern.c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }));
    costs.push_back(timed("guide file open, read, close", 20, [&](int) {
        HANDLE file = CreateFileA(guide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        char buffer[lngTextSize];
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
        CloseHandle(file);
    }));
    costs.push_back(timed("HKCU key open, query, close", 20, [&](int) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVLO\\Language", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            char buffer[lngTextSize];
            DWORD size = sizeof buffer;
            RegQueryValueExA(key, "unknown", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size);
            RegCloseKey(key);
        }
    }));
    static char head[1024];
    costs.push_back(timed("pack open, read of its first KiB, close", 20, [&](int) {
        HANDLE file = CreateFileA(pack.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD read = 0;
        ReadFile(file, head, sizeof head, &read, nullptr);
        CloseHandle(file);
    }));
    static char block[64 * 1024];
    costs.push_back(timed("GetFileVersionInfoSizeA + GetFileVersionInfoA", 20, [&](int) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(pack.c_str(), &ignored);
        if (size != 0 && size <= sizeof block)
            GetFileVersionInfoA(pack.c_str(), 0, size, block);
    }));
    costs.push_back(timed("VerLanguageNameA", 1000, [&](int i) {
        char name[lngLanguageNameSize];
        VerLanguageNameA(static_cast<DWORD>(0x0405 + i % 16), name, sizeof name);
    }));
    costs.push_back(timed("HeapAlloc + HeapFree of a version block", 1000, [&](int) {
        HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 1024));
    }));
    if (withLibraryLoad)
        costs.push_back({"LoadLibrary of ole32 (first load)", firstOle32Load()});
    return costs;
}

} // namespace bench

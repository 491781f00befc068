// Times single platform calls inside one process, in an installation folder,
// to attribute the difference between langselect.exe and the floor loop:
//
//   platform_costs FOLDER STEM
//
// Prints "name milliseconds-per-call" lines; each figure is the median of 9
// rounds, except the library load, which only the first time costs its
// full price.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Work> void report(const char* name, int calls, Work work) {
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const double start = now();
        for (int i = 0; i < calls; ++i)
            work(i);
        rounds.push_back((now() - start) / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    printf("%-48s %10.4f ms\n", name, rounds[rounds.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: platform_costs FOLDER STEM\n");
        return 2;
    }
    char guidePattern[MAX_PATH], packPattern[MAX_PATH], guide[MAX_PATH], pack[MAX_PATH];
    snprintf(guidePattern, sizeof guidePattern, "%s\\*.lng", argv[1]);
    snprintf(packPattern, sizeof packPattern, "%s\\%s.*", argv[1], argv[2]);
    snprintf(guide, sizeof guide, "%s\\%s.lng", argv[1], argv[2]);
    pack[0] = '\0';

    report("search \"<stem>.*\", every entry", 1, [&](int) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(packPattern, &entry);
        do {
            if (pack[0] == '\0' && strstr(entry.cFileName, ".lng") == nullptr)
                snprintf(pack, sizeof pack, "%s\\%s", argv[1], entry.cFileName);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    });
    report("search \"*.lng\", first entry (guide file lookup)", 5, [&](int) {
        WIN32_FIND_DATAA entry;
        FindClose(FindFirstFileA(guidePattern, &entry));
    });
    report("guide file open, read, close", 20, [&](int) {
        HANDLE file = CreateFileA(guide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        char buffer[256];
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
        CloseHandle(file);
    });
    report("HKCU key open, query, close", 20, [&](int) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVLO\\Language", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            char buffer[256];
            DWORD size = sizeof buffer;
            RegQueryValueExA(key, "unknown", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &size);
            RegCloseKey(key);
        }
    });
    static char block[64 * 1024];
    report("GetFileVersionInfoSizeA + GetFileVersionInfoA", 20, [&](int) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(pack, &ignored);
        if (size != 0 && size <= sizeof block)
            GetFileVersionInfoA(pack, 0, size, block);
    });
    report("VerLanguageNameA", 1000, [&](int i) {
        char name[128];
        VerLanguageNameA(static_cast<DWORD>(0x0405 + i % 16), name, sizeof name);
    });
    report("HeapAlloc + HeapFree of a version block", 1000,
           [&](int) { HeapFree(GetProcessHeap(), 0, HeapAlloc(GetProcessHeap(), 0, 1024)); });
    // Once only: a second load would find the library's imports still mapped.
    const double start = now();
    LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    printf("%-48s %10.4f ms\n", "LoadLibrary of ole32 (first load)", now() - start);
    return 0;
}

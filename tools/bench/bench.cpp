// The benchmark: how close langselect.exe runs to the floor the platform sets.
// It measures and prints a table with a verdict per goal; a missed goal is a
// figure, not a failure.  Runs inside Wine, in the installations that
// scripts/bench.sh lays out:
//
//   bench.exe --installations FOLDER --program EXE --stripped EXE --memory FILE --log FILE
//             [--pairs N] [--attribute]
//
//   FOLDER      holds inst3 (3 packs), inst100 (100 packs + 1,000 other files), inst1000
//               (1,000 packs + 10,000 other files) and instbig (100 packs of 16 MiB): each
//               langselect.exe, the floor programs,
//               the guide file product.lng holding the installation's key, and the packs
//   EXE         the program as built, and a stripped copy (for the size rows)
//   FILE        --memory: the maximum resident size of `wine program` runs, one "NAME KIB"
//               line a run ("NAME failed" for a run that failed), NAME one of langselect-3,
//               floor-3, langselect-1000, floor-1000; --log: where every pair is written
//   --pairs N   measured pairs for every case (default 50; 30 for 1,000 packs, 20 for the
//               big packs; for the dialog 100 with 3 packs and 20 with 1,000)
//   --attribute also time variants of the floor loop and single platform calls, to
//               attribute what costs beyond the floor
//
// Exits 0 when every figure was measured, 1 when one could not be (printed as
// FAILED), 2 on a wrong command line.
#include <windows.h>

#include "bench_costs.h"
#include "bench_timing.h"
#include "langselect/lang_sizes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char stem[] = "product";
constexpr double ratioGoal = 1.05;
constexpr long memoryGoalKib = 2048;
constexpr long long sizeGoalBytes = 64 * 1024;
constexpr int caseAttempts = 3;

struct Options {
    std::string installations;
    std::string program;
    std::string stripped;
    std::string memory;
    std::string log;
    int pairs = 0; // 0: each case's own
    bool attribute = false;
};

// One row of the timing table: langselect.exe with `tail` against a floor
// program in one installation.
struct Case {
    const char* label;
    const char* installation; // inst3, inst100, inst1000, instbig
    const char* tail;         // langselect.exe's options
    const char* floor;        // the floor program it is measured against
    const char* reset;        // the stored choice before each run ("!": none)
    const char* expect;       // the stored choice after it ("*": any)
    int pairs;
    long names; // -1: timed to the end; else until the dialog shows that many names
    bool goal;  // whether the ratio has the 1.05 goal
};

struct Measured {
    bench::Timing timing;
    bool ok = false;
};

std::string keyOf(const std::string& folder) {
    const std::string path = folder + "\\" + stem + ".lng";
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    char key[lngTextSize] = {};
    const size_t read = fread(key, 1, sizeof key - 1, file);
    fclose(file);
    return std::string(key, read);
}

Measured measure(const Case& row, const Options& options, FILE* log) {
    const std::string folder = options.installations + "\\" + row.installation;
    bench::Comparison comparison;
    comparison.commandA = "\"" + folder + "\\langselect.exe\"";
    if (row.tail[0] != '\0')
        comparison.commandA += std::string(" ") + row.tail;
    comparison.commandB = "\"" + folder + "\\" + row.floor + "\" " + stem;
    comparison.value = keyOf(folder);
    comparison.reset = row.reset;
    comparison.expect = row.expect;
    comparison.pairs = options.pairs > 0 ? options.pairs : row.pairs;
    comparison.names = row.names;
    Measured result;
    if (comparison.value.empty()) {
        fprintf(log, "%s: no key in %s\\%s.lng\n", row.label, folder.c_str(), stem);
        return result;
    }
    printf("  %s\n", row.label);
    fflush(stdout);
    for (int attempt = 1; attempt <= caseAttempts && !result.ok; ++attempt) {
        fprintf(log, "%s, try %d of %d\n", row.label, attempt, caseAttempts);
        result.timing = bench::compare(comparison, log);
        result.ok = result.timing.measured > 0;
    }
    return result;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

void printTimingHeader() {
    printf("%-50s %10s %10s %7s %13s %7s  %s\n", "case", "langselect", "floor", "ratio", "IQR",
           "goal", "result");
    printf("%-50s %10s %10s %7s %13s %7s  %s\n", std::string(50, '-').c_str(), "----------",
           "----------", "-------", "-------------", "-------", "------");
}

void printTimingRow(const std::string& label, const Measured& row, bool goal) {
    const char* goalText = goal ? "<=1.05" : "";
    if (!row.ok) {
        printf("%-50s %10s %10s %7s %13s %7s  %s\n", label.c_str(), "-", "-", "-", "-", goalText,
               "FAILED (not measured)");
        return;
    }
    const bench::Timing& t = row.timing;
    std::string result = goal ? verdict(t.ratio <= ratioGoal) : "";
    if (t.failed > 0) {
        char text[80];
        snprintf(text, sizeof text, "%s%d of %d pairs failed", result.empty() ? "" : ", ", t.failed,
                 t.measured + t.failed);
        result += text;
    }
    printf("%-50s %8.1fms %8.1fms %7.3f   %5.3f-%5.3f %7s  %s\n", label.c_str(), t.aMs, t.bMs,
           t.ratio, t.ratioQ1, t.ratioQ3, goalText, result.c_str());
}

std::string withPairs(const Case& row, const Options& options) {
    char text[120];
    snprintf(text, sizeof text, "%s (%d pairs)", row.label,
             options.pairs > 0 ? options.pairs : row.pairs);
    return text;
}

// The median of each run set's sizes in KiB; -1 for a set with a failed run
// or none at all.
std::map<std::string, long> readMemory(const std::string& path) {
    std::map<std::string, std::vector<double>> runs;
    std::map<std::string, bool> failed;
    FILE* file = fopen(path.c_str(), "r");
    if (file != nullptr) {
        char name[64], value[64];
        while (fscanf(file, "%63s %63s", name, value) == 2) {
            if (strcmp(value, "failed") == 0)
                failed[name] = true;
            else
                runs[name].push_back(atof(value));
        }
        fclose(file);
    }
    std::map<std::string, long> medians;
    for (const char* name : {"langselect-3", "floor-3", "langselect-1000", "floor-1000"})
        medians[name] = failed[name] || runs[name].empty()
                            ? -1
                            : static_cast<long>(bench::quantile(runs[name], 0.5));
    return medians;
}

std::string kibText(long kib) {
    return kib < 0 ? "failed" : std::to_string(kib) + "KiB";
}

// Prints a memory row; false when it could not be measured.
bool printMemoryRow(const char* label, long langselect, long floor) {
    if (langselect < 0 || floor < 0) {
        printf("%-50s %10s %10s %7s %7s  %s\n", label, kibText(langselect).c_str(),
               kibText(floor).c_str(), "-", "<=2MiB", "FAILED (not measured)");
        return false;
    }
    const long extra = langselect - floor;
    printf("%-50s %7ldKiB %7ldKiB %4ldKiB %7s  %s\n", label, langselect, floor, extra, "<=2MiB",
           verdict(extra <= memoryGoalKib));
    return true;
}

long long fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A size row; only the stripped size has a goal.
void printSizeRow(const char* label, long long bytes, const char* goal) {
    if (bytes < 0) {
        printf("%-50s %10s %10s %7s %7s  %s\n", label, "-", "-", "", goal, "FAILED (not measured)");
        return;
    }
    printf("%-50s %10lld %10.1f %7s %7s  %s\n", label, bytes, static_cast<double>(bytes) / 1024, "",
           goal, goal[0] == '\0' ? "" : verdict(bytes <= sizeGoalBytes));
}

// What the table was measured on: the processor, the Wine version and host.
void printMachine() {
    char cpu[128] = "unknown processor";
    DWORD size = sizeof cpu;
    RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                 "ProcessorNameString", RRF_RT_REG_SZ, nullptr, cpu, &size);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::string wine = "not Wine";
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using VersionFunction = const char*(__cdecl*)();
    using HostFunction = void(__cdecl*)(const char**, const char**);
    const auto version = reinterpret_cast<VersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    const auto host = reinterpret_cast<HostFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")));
    if (version != nullptr)
        wine = std::string("wine-") + version();
    if (host != nullptr) {
        const char* name = "";
        const char* release = "";
        host(&name, &release);
        wine += std::string("; ") + name + " " + release;
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    printf("langselect benchmark, %04u-%02u-%02u %02u:%02u UTC\n", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute);
    printf("Machine: %s, %lu CPUs; %s\n", cpu, system.dwNumberOfProcessors, wine.c_str());
}

int usage(const char* problem) {
    fprintf(stderr,
            "bench: %s\nusage: bench --installations FOLDER --program EXE --stripped EXE "
            "--memory FILE --log FILE [--pairs N] [--attribute]\n",
            problem);
    return 2;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--attribute") {
            options.attribute = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--installations")
            options.installations = value;
        else if (arg == "--program")
            options.program = value;
        else if (arg == "--stripped")
            options.stripped = value;
        else if (arg == "--memory")
            options.memory = value;
        else if (arg == "--log")
            options.log = value;
        else if (arg == "--pairs")
            options.pairs = atoi(value);
        else
            return false;
    }
    while (!options.installations.empty() && options.installations.back() == '\\')
        options.installations.pop_back();
    return !options.installations.empty() && !options.program.empty() &&
           !options.stripped.empty() && !options.memory.empty() && !options.log.empty() &&
           options.pairs >= 0;
}

// Single runs scatter by 10-20 % on a shared machine, so it takes some 50
// pairs to pin a median ratio to a few per cent.
const Case cases[] = {
    {"1. 3 packs, /res:deu", "inst3", "/res:deu", "floor_loop.exe", "csy", "deu", 50, -1, true},
    {"   100 packs + 1,000 files", "inst100", "/res:l0050", "floor_loop.exe", "l0001", "l0050", 50,
     -1, false},
    {"2. 1,000 packs + 10,000 files", "inst1000", "/res:l0500", "floor_loop.exe", "l0001", "l0500",
     30, -1, true},
    // Real packs are resource DLLs of megabytes; each is still read in a few
    // small pieces.
    {"6. 100 packs of 16 MiB", "instbig", "/res:l0050", "floor_loop.exe", "l0001", "l0050", 20, -1,
     true},
    // The dialog with a choice stored (OK stores it again), and on an
    // installation's first run, with nothing stored (OK stores the first name).
    {"4. dialog, 3 packs, choice stored", "inst3", "", "floor_dialog.exe", "csy", "csy", 100, 3,
     true},
    {"5. dialog, 1,000 packs + 10,000 files", "inst1000", "", "floor_dialog.exe", "l0001", "l0001",
     20, 1000, true},
    {"   the same with nothing stored", "inst1000", "", "floor_dialog.exe", "!", "*", 20, 1000,
     true},
};
enum { r3, r100, r1000, rBig, d3, d1000, n1000 };

const Case variants[] = {
    {"3 packs vs floor + LoadLibrary(ole32)", "inst3", "/res:deu", "floor_loop_ole32.exe", "csy",
     "deu", 50, -1, false},
    {"1,000 packs vs floor + 1 \"*.lng\" search", "inst1000", "/res:l0500", "floor_loop_guide1.exe",
     "l0001", "l0500", 30, -1, false},
    {"1,000 packs vs floor + 3 \"*.lng\" searches", "inst1000", "/res:l0500",
     "floor_loop_guide3.exe", "l0001", "l0500", 30, -1, false},
    {"dialog, 1,000 packs vs floor + 2 searches", "inst1000", "", "floor_dialog_guide2.exe",
     "l0001", "l0001", 20, 1000, false},
    {"   nothing stored vs floor + 3 searches", "inst1000", "", "floor_dialog_guide3.exe", "!", "*",
     20, 1000, false},
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options))
        return usage("a value is missing or unknown");
    FILE* log = fopen(options.log.c_str(), "w");
    if (log == nullptr)
        return usage("the log cannot be written");
    bool complete = true;

    printf("Measuring (every pair in %s)...\n", options.log.c_str());
    std::vector<Measured> rows;
    for (const Case& row : cases) {
        rows.push_back(measure(row, options, log));
        complete = complete && rows.back().ok;
    }
    std::vector<Measured> variantRows;
    std::vector<bench::Cost> costs3, costs1000;
    if (options.attribute) {
        printf("Attributing (floor variants, single platform calls)...\n");
        for (const Case& row : variants) {
            variantRows.push_back(measure(row, options, log));
            complete = complete && variantRows.back().ok;
        }
        costs3 = bench::platformCosts(options.installations + "\\inst3", stem, true);
        costs1000 = bench::platformCosts(options.installations + "\\inst1000", stem, false);
    }
    fclose(log);

    printf("\n");
    printMachine();
    printf("Timing: median wall time inside one warm prefix (persistent wineserver, null graphics\n"
           "driver), A B A B after 3 warm-up pairs; ratio = median of the pairs' A/B, with its\n"
           "interquartile range.  Dialog rows: start until the dialog is shown with every name.\n"
           "\n");
    printTimingHeader();
    for (size_t i = 0; i < rows.size(); ++i) {
        printTimingRow(withPairs(cases[i], options), rows[i], cases[i].goal);
        if (i == r1000 && rows[r100].ok && rows[r1000].ok) {
            const bench::Timing& small = rows[r100].timing;
            const bench::Timing& big = rows[r1000].timing;
            char a[32], b[32];
            snprintf(a, sizeof a, "%.2fx", big.aMs / small.aMs);
            snprintf(b, sizeof b, "%.2fx", big.bMs / small.bMs);
            printf("%-50s %10s %10s\n", "   1,000-pack time / 100-pack time", a, b);
            printf("%-50s %8.3fms %8.3fms\n", "   cost per added pack (100 -> 1,000)",
                   (big.aMs - small.aMs) / 900, (big.bMs - small.bMs) / 900);
        }
    }

    printf("\n%-50s %10s %10s %7s %7s  %s\n", "peak memory (max RSS of wine program)", "langselect",
           "floor", "extra", "goal", "result");
    const std::map<std::string, long> memory = readMemory(options.memory);
    complete =
        printMemoryRow("3. run 1 (3 packs)", memory.at("langselect-3"), memory.at("floor-3")) &&
        complete;
    complete = printMemoryRow("3. run 2 (1,000 packs + 10,000 files)", memory.at("langselect-1000"),
                              memory.at("floor-1000")) &&
               complete;

    const long long built = fileSize(options.program);
    const long long stripped = fileSize(options.stripped);
    printf("\n%-50s %10s %10s %7s %7s  %s\n", "size", "bytes", "KiB", "", "goal", "result");
    printSizeRow("3. langselect.exe as built (-s)", built, "");
    printSizeRow("3. langselect.exe stripped", stripped, "<=64KiB");
    complete = complete && built >= 0 && stripped >= 0;

    if (options.attribute) {
        printf("\nAttribution: langselect.exe against variants of the floor loop\n");
        for (size_t i = 0; i < variantRows.size(); ++i)
            printTimingRow(variants[i].label, variantRows[i], false);
        printf("\nSingle platform calls, in-process, per call:\n");
        printf("  %-48s %12s %12s\n", "", "3 packs", "1,000 packs");
        printf("  %-48s %12s %12s\n", "", "", "+10,000 files");
        for (size_t i = 0; i < costs3.size(); ++i) {
            char a[32], b[32] = "-";
            if (costs3[i].msPerCall < 0)
                snprintf(a, sizeof a, "failed");
            else
                snprintf(a, sizeof a, "%.4f ms", costs3[i].msPerCall);
            if (i < costs1000.size())
                snprintf(b, sizeof b, "%.4f ms", costs1000[i].msPerCall);
            printf("  %-48s %12s %12s\n", costs3[i].name.c_str(), a, b);
        }
    }

    printf("\n%s\n", complete ? "Every figure was measured (a langselect.exe run counts only when "
                                "it exited 0 and stored the expected pack)."
                              : "Some figures could not be measured; see the log.");
    return complete ? 0 : 1;
}

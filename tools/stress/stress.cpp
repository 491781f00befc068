// Runs langselect.exe the way the field does, many times, and prints what
// came of it as a table:
//   first  N instances started together on an empty guide file, mixed /res:
//   held   N instances on a keyed installation while another process holds
//          the guide file with no sharing and lets go after 0 to 400 ms
//   packs  N instances asking for DEU (/res:deu, half of them with /silent)
//          on a keyed installation of two packs, DEU stored, while another
//          process holds X.DEU with no sharing and lets go after 0 to 400
//          ms, or (every fifth round) only when the round is over
// Columns: runs, exit 0, exit -1, other exits, error boxes, other windows,
// hangs, choices lost (stored under a key the installation no longer has,
// or a key made again), rounds whose guide file did not end with one whole
// key, rounds whose stored choice ended other than every instance asked.
// Exits 1 when anything but exit 0 without a window happened.
//
//   stress.exe [--instances N] [--rounds R]
//              [--scenario first|held|packs|both|all] [--label text]
// ("both" is first and held; "all", the default, adds packs.)
// The program under test: LANGSELECT_EXE, else ..\..\langselect.exe.  It
// counts every per-user value made meanwhile: run it alone.
#include "drive_crowd.h"
#include "drive_files.h"
#include "drive_holder.h"
#include "drive_installation.h"
#include "drive_registry.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Totals {
    int runs = 0;
    int exitZero = 0;
    int exitFailure = 0;
    int exitOther = 0;
    int boxes = 0;
    int otherWindows = 0;
    int hung = 0;
    int lost = 0;
    int brokenKeys = 0;
    int wrongChoices = 0;

    void add(const drive::CrowdTally& tally) {
        runs += tally.instances;
        exitZero += tally.exitedZero;
        exitFailure += tally.exitedFailure;
        exitOther += tally.exitedOther;
        boxes += tally.boxes;
        otherWindows += tally.otherWindows;
        hung += tally.hung;
        lost += tally.lostChoices;
        brokenKeys += tally.keyWhole ? 0 : 1;
    }
    bool clean() const {
        return exitZero == runs && boxes == 0 && otherWindows == 0 && hung == 0 && lost == 0 &&
               brokenKeys == 0 && wrongChoices == 0;
    }
};

const char* const extensions[] = {"deu", "fra", "csy"};

std::vector<std::string> mixedTails(int instances) {
    std::vector<std::string> tails;
    for (int i = 0; i < instances; ++i) {
        std::string tail = i % 2 == 0 ? " /silent" : "";
        tails.push_back(tail + " /res:" + extensions[i % 3]);
    }
    return tails;
}

Totals firstRuns(int instances, int rounds) {
    Totals totals;
    for (int round = 0; round < rounds; ++round) {
        drive::Installation installation;
        installation.guide("").files("X.DEU=de X.FRA=fr X.CSY=cs");
        if (!installation.ready()) {
            std::fprintf(stderr, "set-up failed: %s\n", installation.problems().c_str());
            std::exit(2);
        }
        const drive::CrowdTally tally = drive::runCrowd(installation, mixedTails(instances), 30000);
        totals.add(tally);
        if (!tally.problems.empty())
            std::fprintf(stderr, "first, round %d:\n%s", round + 1, tally.problems.c_str());
    }
    return totals;
}

Totals heldRuns(int instances, int rounds) {
    Totals totals;
    for (int round = 0; round < rounds; ++round) {
        drive::Installation installation;
        const std::string key = installation.key();
        installation.files("X.DEU=de X.FRA=fr X.CSY=cs").stored("DEU");
        if (!installation.ready()) {
            std::fprintf(stderr, "set-up failed: %s\n", installation.problems().c_str());
            std::exit(2);
        }
        drive::FileHolder holder(installation.guidePath(), GENERIC_READ | GENERIC_WRITE, 0);
        const DWORD delay = static_cast<DWORD>((round * 97) % 401);
        std::unique_ptr<drive::Timer> timer;
        drive::CrowdTally tally = drive::runCrowd(installation, mixedTails(instances), 30000, [&] {
            timer.reset(new drive::Timer(delay, [&] { holder.release(); }));
        });
        timer.reset();
        // The crowd's own count cannot see a key made again over a good one.
        if (installation.readGuide() != key) {
            ++tally.lostChoices;
            tally.problems += "the key was replaced\n";
        }
        totals.add(tally);
        if (!tally.problems.empty())
            std::fprintf(stderr, "held, round %d (let go after %lu ms):\n%s", round + 1,
                         static_cast<unsigned long>(delay), tally.problems.c_str());
    }
    return totals;
}

Totals heldPackRuns(int instances, int rounds) {
    Totals totals;
    for (int round = 0; round < rounds; ++round) {
        drive::Installation installation;
        const std::string key = installation.key();
        installation.files("X.DEU=de X.FRA=fr").stored("DEU");
        if (!installation.ready()) {
            std::fprintf(stderr, "set-up failed: %s\n", installation.problems().c_str());
            std::exit(2);
        }
        drive::FileHolder holder(installation.path("X.DEU"), GENERIC_READ | GENERIC_WRITE, 0);
        if (!holder.holding()) {
            std::fprintf(stderr, "cannot hold X.DEU (error %lu)\n",
                         static_cast<unsigned long>(holder.error()));
            std::exit(2);
        }
        const bool throughout = round % 5 == 4;
        const DWORD delay = static_cast<DWORD>((round * 97) % 401);
        std::vector<std::string> tails;
        for (int i = 0; i < instances; ++i)
            tails.push_back(i % 2 == 0 ? " /silent /res:deu" : " /res:deu");
        std::unique_ptr<drive::Timer> timer;
        drive::CrowdTally tally = drive::runCrowd(installation, tails, 30000, [&] {
            if (!throughout)
                timer.reset(new drive::Timer(delay, [&] { holder.release(); }));
        });
        timer.reset();
        holder.release();
        totals.add(tally);
        const std::string stored = drive::userValue(key).text();
        if (stored != "DEU") {
            ++totals.wrongChoices;
            tally.problems += "the stored choice ended as " + stored + ", not DEU\n";
        }
        if (!tally.problems.empty()) {
            std::fprintf(stderr, "packs, round %d (%s):\n%s", round + 1,
                         throughout ? "held throughout"
                                    : ("let go after " + std::to_string(delay) + " ms").c_str(),
                         tally.problems.c_str());
        }
    }
    return totals;
}

void printRow(const char* label, const char* scenario, int instances, int rounds, const Totals& t) {
    std::printf("| %-8s | %-8s | %3d x %-4d | %5d | %6d | %7d | %5d | %5d | %7d | %4d | %4d | %6d "
                "| %5d |\n",
                label, scenario, instances, rounds, t.runs, t.exitZero, t.exitFailure, t.exitOther,
                t.boxes, t.otherWindows, t.hung, t.lost, t.brokenKeys, t.wrongChoices);
}

} // namespace

int main(int argc, char** argv) {
    int instances = 6;
    int rounds = 20;
    std::string scenario = "all";
    std::string label = "program";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--instances") == 0)
            instances = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--scenario") == 0)
            scenario = argv[i + 1];
        else if (std::strcmp(argv[i], "--label") == 0)
            label = argv[i + 1];
    }
    const bool first = scenario == "first" || scenario == "both" || scenario == "all";
    const bool held = scenario == "held" || scenario == "both" || scenario == "all";
    const bool packs = scenario == "packs" || scenario == "all";
    if (instances < 1 || rounds < 1 || !(first || held || packs)) {
        std::fprintf(stderr, "usage: stress [--instances N] [--rounds R] "
                             "[--scenario first|held|packs|both|all] [--label text]\n");
        return 2;
    }
    std::printf("program: %s\n\n", drive::builtProgramPath().c_str());
    std::printf(
        "| %-8s | %-8s | %-10s | %5s | %6s | %7s | %5s | %5s | %7s | %4s | %4s | %6s | %5s |\n",
        "program", "scenario", "n x rounds", "runs", "exit 0", "exit -1", "other", "boxes",
        "windows", "hung", "lost", "broken", "wrong");
    std::printf("|----------|----------|------------|-------|--------|---------|-------|-------|"
                "---------|------|------|--------|-------|\n");
    bool clean = true;
    if (first) {
        const Totals totals = firstRuns(instances, rounds);
        printRow(label.c_str(), "first", instances, rounds, totals);
        clean = clean && totals.clean();
    }
    if (held) {
        const Totals totals = heldRuns(instances, rounds);
        printRow(label.c_str(), "held", instances, rounds, totals);
        clean = clean && totals.clean();
    }
    if (packs) {
        const Totals totals = heldPackRuns(instances, rounds);
        printRow(label.c_str(), "packs", instances, rounds, totals);
        clean = clean && totals.clean();
    }
    std::fflush(stdout);
    return clean ? 0 : 1;
}

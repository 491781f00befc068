// One run of the program started by the row's own means (under a debugger,
// beside a file holder, suspended with others, by a wide path) and checked
// as the tables check theirs: the window it shows, its exit code, the guide
// file and the stored choice.
#pragma once

#include "testkit_cases.h"

#include <functional>
#include <ostream>
#include <string>

namespace testkit {

// Starts the installation's program for `commandLine` ("{exe}" already
// replaced).
using Starter = std::function<Started(const std::string& commandLine)>;

// A row that varies only the command line: the tail after the quoted
// program name, and the outcome it gives.
struct TailRow {
    RowName name;
    const char* tail;
    Outcome outcome;
};

inline std::ostream& operator<<(std::ostream& out, const TailRow& row) {
    return out << row.name;
}

// The plain start of the installation's program.
Starter plainStart(const Installation& installation);

// Runs the row's set-up (done by the caller), starts through `starter` and
// checks `outcome`: one window at most, the box of its code or the dialog
// preselecting its pack (answered with OK), the exit code, the guide file
// unchanged or holding a fresh key, the choice stored.
// `hold` runs once the guide file and the stored choice have been read, to
// put the fault in place (hold the file, tighten rights) before the start;
// `lift` runs when the program has ended, before the checks.
void checkStarted(const Outcome& outcome, Installation& installation, const std::string& tail,
                  const Starter& starter, const std::function<void()>& hold = nullptr,
                  const std::function<void()>& lift = nullptr);

} // namespace testkit

// Rows of the end-to-end tables: a set-up, a command line and the outcome,
// named as they read: stores("DEU"), storesFresh("DEU"), box(5),
// quietFailure(), dialogSelecting("DEU"), dialogSelectingFirst(),
// dialogSelectingNothing().  Each
// outcome remembers the line it is written on, so that a row's failure is
// reported there.
#pragma once

#include "testkit_gtest.h"
#include "testkit_rows.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct Outcome {
    enum class Shown { Nothing, Box, Dialog };
    Shown shown = Shown::Nothing;
    int code = 0;                  // Box: the error code whose box shows
    std::string preselected;       // Dialog: extension of the preselected entry; empty: entry 0
    std::string stored;            // the extension stored in the end; empty: the value is unchanged
    bool okStoresSelected = false; // Dialog: OK stores the preselected entry's pack
    bool noneSelected = false;     // Dialog: no entry preselected, so OK stores nothing
    bool freshKey = false;         // a fresh key is written into the guide file
    DWORD exitCode = 0;
    DWORD withinMs = 0;       // 0: no limit beyond the harness's
    std::vector<WORD> listed; // Dialog: the languages it lists; empty: not checked
    RowPlace place;           // where the row that expects it is written

    Outcome within(DWORD ms) const {
        Outcome outcome = *this;
        outcome.withinMs = ms;
        return outcome;
    }
    Outcome listing(std::vector<WORD> languages) const {
        Outcome outcome = *this;
        outcome.listed = std::move(languages);
        return outcome;
    }
};

// No window, exit 0, `extension` stored; the guide file is left as it was.
Outcome stores(const std::string& extension,
               std::source_location at = std::source_location::current());
// The same, under a fresh key that the program wrote into the guide file.
Outcome storesFresh(const std::string& extension,
                    std::source_location at = std::source_location::current());
// The box of error `code`, exit -1, nothing stored.
Outcome box(int code, std::source_location at = std::source_location::current());
// No window, exit -1, nothing stored.
Outcome quietFailure(std::source_location at = std::source_location::current());
// The dialog with the entry of `extension` preselected; OK stores it.
Outcome dialogSelecting(const std::string& extension,
                        std::source_location at = std::source_location::current());
// The dialog with entry 0 preselected; OK stores that entry's pack.
Outcome dialogSelectingFirst(std::source_location at = std::source_location::current());
// The dialog with no entry preselected; OK ends it and stores nothing.
Outcome dialogSelectingNothing(std::source_location at = std::source_location::current());

// Set-ups: the files of a layout text ("X.DEU=de X.TXT=text"), after a fresh
// key in the guide file (<stem>.lng, or `guideName`), or with no key at all.
std::function<void(Installation&)> keyed(const char* files, const char* guideName = "");
std::function<void(Installation&)> unkeyed(const char* files);

struct Case {
    std::string name; // the test's name: letters, digits and _
    std::function<void(Installation&)> setup;
    // The command line: a blank or nothing first means "{exe}" quoted and then
    // this; otherwise it stands as it is ("{exe}" is the program's path).
    std::string line;
    Outcome outcome;
};

inline std::ostream& operator<<(std::ostream& out, const Case& row) {
    return out << row.name;
}
// A row is written where its outcome is.
inline RowPlace rowPlace(const Case& row) {
    return row.outcome.place;
}
// The former name of the tables' name generator.
using CaseName = NameRows;

// Another installation beside a row's, with its own key and the choice FRA
// stored for it: whatever the row does, this one must stay as it was.
class OtherInstallation {
  public:
    OtherInstallation();
    OtherInstallation(const OtherInstallation&) = delete;
    OtherInstallation& operator=(const OtherInstallation&) = delete;
    void expectUntouched() const;

  private:
    Installation installation_;
    std::string key_;
};

// Lays out the row's installation, runs it and checks the outcome; failures
// are reported at the row's line and say what differed.
void checkCase(const Case& row, Installation& installation);

// One run checked against its outcome, for checkCase and for a caller that
// starts the program by its own means.  Made before the start, it reads the
// guide file, its key and the choice stored under it; onWindow() answers the
// one window the outcome expects; checkEnd() checks the run once it ended.
class OutcomeCheck {
  public:
    OutcomeCheck(const Outcome& outcome, const Installation& installation);
    OutcomeCheck(const OutcomeCheck&) = delete;
    OutcomeCheck& operator=(const OutcomeCheck&) = delete;

    // The box of the outcome's code answered with OK, or the dialog checked
    // (nothing stored yet, the names listed, the entry preselected) and
    // answered with OK; any other window, or a second one, is unexpected.
    bool onWindow(const SeenWindow& seen);
    // The windows seen, the exit code and time, the guide file unchanged or
    // holding a fresh key, and the stored choice: the outcome's exactly, the
    // pack OK stored, or unchanged.
    void checkEnd(const RunResult& result) const;

  private:
    const Outcome outcome_;
    const Installation& installation_;
    const std::string guideBefore_;
    const std::string keyBefore_;
    const StoredValue storedBefore_;
    int windows_ = 0;
    std::string storedByOk_; // the extension OK is expected to store
};

} // namespace testkit

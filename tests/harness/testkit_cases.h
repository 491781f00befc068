// Rows of the end-to-end tables: a set-up, a command line and the outcome,
// named as they read: stores("DEU"), storesFresh("DEU"), box(5),
// quietFailure(), dialogSelecting("DEU"), dialogSelectingFirst().
#pragma once

#include "testkit_gtest.h"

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
    bool freshKey = false;         // a fresh key is written into the guide file
    DWORD exitCode = 0;
    DWORD withinMs = 0;       // 0: no limit beyond the harness's
    std::vector<WORD> listed; // Dialog: the languages it lists; empty: not checked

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
Outcome stores(const std::string& extension);
// The same, under a fresh key that the program wrote into the guide file.
Outcome storesFresh(const std::string& extension);
// The box of error `code`, exit -1, nothing stored.
Outcome box(int code);
// No window, exit -1, nothing stored.
Outcome quietFailure();
// The dialog with the entry of `extension` preselected; OK stores it.
Outcome dialogSelecting(const std::string& extension);
// The dialog with entry 0 preselected; OK stores that entry's pack.
Outcome dialogSelectingFirst();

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
// For INSTANTIATE_TEST_SUITE_P: the row's name.
struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Lays out the row's installation, runs it and checks the outcome; failure
// messages name the row and what differed.
void checkCase(const Case& row, Installation& installation);

} // namespace testkit

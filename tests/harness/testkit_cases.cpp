/*
 * Turns a table row into a run of the program and a verdict on it. Small builders fill an Outcome
 * with what a row expects, and set-up closures lay out its folder. checkCase applies the set-up,
 * takes a snapshot through OutcomeCheck, runs the program with onWindow answering its window, then
 * calls checkEnd to compare the result with that snapshot. The snapshot must come after the set-up
 * and before the start, or changes made by the program could not be told from those of the set-up.
 */
#include "testkit_cases.h"

#include "contract.h"
#include "testkit_drive.h"

namespace testkit {

namespace {

// Builders pass on the `where` they were given; relying on a default argument in here would record
// a line of this file instead of the row's.
Outcome at(std::source_location where) {
    Outcome outcome;
    outcome.place = RowPlace::here(where);
    return outcome;
}

} // namespace

Outcome stores(const std::string& extension, std::source_location where) {
    Outcome outcome = at(where);
    outcome.stored = extension;
    return outcome;
}

Outcome storesFresh(const std::string& extension, std::source_location where) {
    Outcome outcome = stores(extension, where);
    outcome.freshKey = true;
    return outcome;
}

// `stored` stays empty, which checkEnd reads as "the value under the key must not have changed".
Outcome box(int code, std::source_location where) {
    Outcome outcome = at(where);
    outcome.shown = Outcome::Shown::Box;
    outcome.code = code;
    outcome.exitCode = contract::exitFailure;
    return outcome;
}

Outcome quietFailure(std::source_location where) {
    Outcome outcome = at(where);
    outcome.exitCode = contract::exitFailure;
    return outcome;
}

Outcome dialogSelecting(const std::string& extension, std::source_location where) {
    Outcome outcome = at(where);
    outcome.shown = Outcome::Shown::Dialog;
    outcome.preselected = extension;
    outcome.okStoresSelected = true;
    return outcome;
}

// The empty extension is the marker for entry 0, which answerDialog tests after `noneSelected`.
Outcome dialogSelectingFirst(std::source_location where) {
    return dialogSelecting(std::string(), where);
}

Outcome dialogSelectingNothing(std::source_location where) {
    Outcome outcome = at(where);
    outcome.shown = Outcome::Shown::Dialog;
    outcome.noneSelected = true;
    return outcome;
}

namespace {

// Two absent values are equal whatever their type and bytes hold; an absent and an existing one
// differ even if the existing one is empty.
bool sameValue(const StoredValue& a, const StoredValue& b) {
    return a.exists == b.exists && (!a.exists || (a.type == b.type && a.bytes == b.bytes));
}

// Checks the dialog as it came up and answers it with OK; gives the
// extension that OK is expected to store.
std::string answerDialog(HWND dialog, const Outcome& outcome, const Installation& installation,
                         const std::string& key, const StoredValue& storedBefore) {
    // Without a key there is no value name to look up, so the check is skipped.
    if (!key.empty()) {
        EXPECT_TRUE(sameValue(userValue(key), storedBefore))
            << "a choice was stored before the dialog";
    }
    const DialogView view = readDialog(dialog);
    if (!outcome.listed.empty()) {
        EXPECT_EQ(view.entries, sortedNames(outcome.listed)) << "the names listed";
    }
    std::string selected = "(nothing)";
    // The sign is tested before the cast, since -1 for no selection would turn into a huge index.
    if (view.selected >= 0 && static_cast<size_t>(view.selected) < view.entries.size())
        selected = view.entries[static_cast<size_t>(view.selected)];
    if (outcome.noneSelected) {
        EXPECT_EQ(view.selected, LB_ERR) << "preselected \"" << selected << "\", not nothing";
    } else if (outcome.preselected.empty()) {
        EXPECT_EQ(view.selected, 0) << "preselected \"" << selected << "\", not the first entry";
    } else {
        EXPECT_EQ(selected, languageName(installation.languageOf(outcome.preselected)))
            << "the preselected entry is not the one of " << outcome.preselected;
    }
    // The checks above are non-fatal, so OK is pressed even after a mismatch and the program is
    // not left waiting for an answer.
    EXPECT_TRUE(pressButton(dialog, contract::okButtonId)) << "no OK in the dialog";
    return installation.extensionNamed(selected);
}

} // namespace

// The closure keeps the bare pointers, so both texts must outlive the row; string literals do.
std::function<void(Installation&)> keyed(const char* files, const char* guideName) {
    return [files, guideName](Installation& installation) {
        installation.key(guideName);
        installation.files(files);
    };
}

std::function<void(Installation&)> unkeyed(const char* files) {
    return [files](Installation& installation) { installation.files(files); };
}

void checkCase(const Case& row, Installation& installation) {
    const RowScope scope(row);
    if (row.setup)
        row.setup(installation);
    // For example, the line " /x" becomes "{exe}" /x with the quotes included, while "{exe} /x" is
    // passed on unquoted. The empty test comes first because an empty line also takes the quoted
    // form.
    const bool quoted = row.line.empty() || row.line[0] == ' ';
    const std::string line = quoted ? "\"{exe}\"" + row.line : row.line;
    OutcomeCheck check(row.outcome, installation);
    const RunResult result =
        run(installation, line, [&](const SeenWindow& seen) { return check.onWindow(seen); });
    installation.release();
    if (!result.started)
        return;
    check.checkEnd(result);
}

OtherInstallation::OtherInstallation() : installation_("Other") {
    key_ = installation_.key();
    installation_.stored("FRA");
}

void OtherInstallation::expectUntouched() const {
    EXPECT_TRUE(storedExactly(key_, "FRA")) << "another installation's choice";
    EXPECT_EQ(installation_.readGuide(), key_) << "another installation's guide file changed";
}

// `storedBefore_` is read with `keyBefore_`, so the key must stay declared before it in the class:
// members are initialised in declaration order. The outcome is copied, but the installation is
// held by reference and must outlive the check.
OutcomeCheck::OutcomeCheck(const Outcome& outcome, const Installation& installation)
    : outcome_(outcome), installation_(installation), guideBefore_(installation.readGuide()),
      keyBefore_(installation.currentKey()), storedBefore_(userValue(keyBefore_)) {}

bool OutcomeCheck::onWindow(const SeenWindow& seen) {
    // The count goes up for an unexpected window too, so nothing after the first window is ever
    // answered.
    if (windows_++ > 0)
        return false; // one window at most
    if (outcome_.shown == Outcome::Shown::Box && seen.kind == WindowKind::ErrorBox) {
        // The box is read before OK is pressed, because the press closes it.
        expectErrorBox(readErrorBox(seen.window), outcome_.code, installation_.program());
        EXPECT_TRUE(pressButton(seen.window, contract::okButtonId)) << "no OK in the box";
        return true;
    }
    if (outcome_.shown == Outcome::Shown::Dialog && seen.kind == WindowKind::Dialog) {
        storedByOk_ = answerDialog(seen.window, outcome_, installation_, keyBefore_, storedBefore_);
        return true;
    }
    return false;
}

void OutcomeCheck::checkEnd(const RunResult& result) const {
    EXPECT_TRUE(result.exited) << "did not end by itself";
    const size_t expectedWindows = outcome_.shown == Outcome::Shown::Nothing ? 0 : 1;
    EXPECT_EQ(result.windows.size(), expectedWindows)
        << (expectedWindows == 0 ? "a window came up: " : "not the expected window: ")
        << (result.windows.empty() ? std::string("none") : describe(result.windows[0]));
    EXPECT_EQ(result.exitCode, outcome_.exitCode) << "exit code";
    if (outcome_.withinMs != 0) {
        EXPECT_LE(result.elapsedMs, outcome_.withinMs)
            << "the run took " << result.elapsedMs << " ms";
    }

    const std::string guideAfter = installation_.readGuide();
    std::string key = keyBefore_;
    if (outcome_.freshKey) {
        EXPECT_TRUE(isRegistryGuid(guideAfter))
            << "no fresh 38-character key alone in the guide file: \"" << guideAfter << "\"";
        // With a fresh key the choice is looked up under the guide file's whole new content, not
        // under the key from before the run.
        key = guideAfter;
    } else {
        EXPECT_EQ(guideAfter, guideBefore_) << "the guide file changed";
    }
    if (key.empty())
        return;
    // If the expected dialog never came up, `storedByOk_` is still empty and the value is checked
    // as unchanged; the window count above reports the missing dialog.
    const std::string expected = outcome_.okStoresSelected ? storedByOk_ : outcome_.stored;
    if (!expected.empty()) {
        EXPECT_TRUE(storedExactly(key, expected));
    } else {
        EXPECT_TRUE(sameValue(userValue(key), storedBefore_))
            << "the stored choice changed to \"" << userValue(key).text() << "\"";
    }
}

} // namespace testkit

// GoogleTest glue of the harness: running the program inside a test, and
// the expectations on its error boxes, its dialog and its stored choice.
//
// A test that runs the program fails (never skips) when message boxes do not
// really come up here, when its installation could not be laid out, or when
// the run hangs or shows a window nobody expected.
#pragma once

#include "testkit_drive.h"
#include "testkit_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testkit {

// Runs the installation's copy of the program; in `commandLine`, "{exe}"
// stands for the copy's full path.  Fails the test, and runs nothing, when
// the display does not work or the installation is not ready; fails it when
// the run has a problem.
RunResult run(const Installation& installation, const std::string& commandLine,
              const WindowHandler& onWindow = nullptr, DWORD timeoutMs = runTimeoutMs);
// The drivers' runs by program path, beside the one above.
using drive::run;

// The full text of the box of error `code` shown by `program`.
std::string expectedErrorText(int code, const std::string& program);
// An error box of the program for `code`: the system's caption for errors,
// the text, the error icon on the screen and an OK button.
void expectErrorBox(const ErrorBoxView& box, int code, const std::string& program);

// Answers the dialog with OK, after `inspect`; any other window is unexpected.
WindowHandler acceptDialogWithOk(std::function<void(HWND dialog)> inspect = nullptr);
// Checks the box of `code` and answers it with OK; counts boxes in *boxes.
WindowHandler acceptErrorBox(int code, const std::string& program, int* boxes);
// A store that fails from the dialog: the dialog comes up and `first`
// answers it (with OK, which stores); then the box of `code` shows over it,
// leaving it enabled, is checked and answered with OK, and the dialog must
// still be up once the box went; `then` answers the dialog again.  Counts boxes in *boxes; a
// second box, or a box before the dialog, is unexpected.
WindowHandler failedStoreFromDialog(int code, const std::string& program, int* boxes,
                                    std::function<bool(HWND dialog)> first,
                                    std::function<bool(HWND dialog)> then);

// The per-user value under `key` is `text` stored as REG_SZ with its NUL,
// exactly that many bytes.
::testing::AssertionResult storedExactly(const std::string& key, const std::string& text);
// Nothing is stored under `key`.
::testing::AssertionResult nothingStored(const std::string& key);

// The platform's names of `languages` in the order of a sorted list box.
std::vector<std::string> sortedNames(const std::vector<WORD>& languages);

} // namespace testkit

// Checks shared by the end-to-end tests of langselect.exe.
#pragma once

#include "lng_harness.h"

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// Lays out files given as "name=kind" words, kind being a fixture name
// ("de", "cs", ...), "text" (a small text file) or "folder".
void addFiles(lng::Installation& installation, const std::string& files);

// The platform's names of `languages`, in the order a sorted list box shows them.
std::vector<std::string> sortedNames(const std::vector<WORD>& languages);

// Runs to the selection dialog, makes sure nothing was stored for `key` when
// it came up (unless `storedBefore`), presses OK and expects exit 0.
void expectDialogThenOk(const lng::Installation& installation, const std::string& key,
                        const std::string& commandLine, const char* storedBefore = nullptr);

// A way to make the dialog's store fail: `apply` is called when the dialog
// is up, `lift` once the failure's box has been answered.
struct StoreFault {
    std::function<void()> apply;
    std::function<void()> lift;
};

// Runs to the dialog, presses OK under `fault`: the code 6 box must come up
// while the dialog stays open; the box is answered, the fault lifted, OK
// pressed again, and the selected pack's extension (`expected`) must be stored.
void expectFailedStoreThenRetry(const lng::Installation& installation, const std::string& key,
                                const std::string& commandLine, const StoreFault& fault,
                                const std::string& expected);

} // namespace e2e

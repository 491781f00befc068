// End-to-end test harness for langselect.exe: lays out installation folders,
// sets and reads the registry values the program uses, runs the program with
// an exact command line and drives the windows it shows from outside.
//
// Failures of the harness itself (a file that cannot be copied, a registry
// value that cannot be set, a run that times out) are reported to GoogleTest
// as non-fatal failures of the running test; `run` refuses to start the
// program after such a failure of the set-up, so a broken set-up never runs a
// case (the next rows of a table still run).
//
// Where things come from at run time (no build path is compiled in):
//   langselect.exe   LANGSELECT_EXE, else <test exe folder>\..\..\langselect.exe
//   pack fixtures    LANGSELECT_FIXTURES, else <test exe folder>\..\fixtures
//
// Registry etiquette: a test that only uses per-user values named by its own
// guide keys (each Installation writes a fresh one) can run beside any other.
// A test that changes a machine-wide value or the per-user key as a whole
// must not overlap with any other test of the program: give it CTest's
// RUN_SERIAL property (the e2e suite also names RESOURCE_LOCK
// langselect_shared_registry).
#pragma once

#include <windows.h>

#include "lang_handle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lng {

// ---- Locations ----------------------------------------------------------------

// Folder of the running test exe, ending with a backslash.
std::string testExeFolder();
// The langselect.exe under test (see above).
std::string builtProgramPath();
// A pack fixture by name ("de", "cs", "fr", "en", "pair", "nolang", "short").
std::string fixturePath(const std::string& name);
// The display name the platform gives a language (VerLanguageNameA).
std::string languageName(WORD language);

// The registry key of the settings, under HKCU and HKLM.
extern const char settingsKey[];

// ---- Installation folders -------------------------------------------------------

// A fresh folder under the temp folder holding a copy of langselect.exe; it
// is removed with everything in it, and the per-user value named by its guide
// key is deleted, when the object goes.
class Installation {
  public:
    explicit Installation(std::string stem = "X");
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& stem() const { return stem_; }
    const std::string& folder() const { return folder_; }   // ends with a backslash
    const std::string& program() const { return program_; } // full path of the copy
    std::string path(const std::string& fileName) const { return folder_ + fileName; }
    std::string guidePath() const { return path(stem_ + ".lng"); }

    // Writes a fresh GUID key into the guide file (<stem>.lng unless another
    // name is given) and returns it.
    std::string writeFreshKey(const std::string& fileName = std::string());
    // Replaces the guide file with exactly these bytes.
    void writeGuide(const std::string& bytes, const std::string& fileName = std::string());
    std::string readGuide() const;

    // Copies fixture `fixture` to `fileName` (e.g. "X.DEU"); `pack` is the
    // same with the name <stem>.<extension>.
    void copyFixture(const std::string& fixture, const std::string& fileName);
    void pack(const std::string& extension, const std::string& fixture) {
        copyFixture(fixture, stem_ + "." + extension);
    }
    void writeFile(const std::string& fileName, const std::string& bytes);
    void makeFolder(const std::string& name);

    // The guide key as the program would read it from the guide file now
    // (empty when the file holds none).
    std::string currentKey() const;

  private:
    std::string stem_;
    std::string folder_;
    std::string program_;
    std::vector<std::string> keys_; // per-user values to delete at the end
};

// ---- Files and keys ---------------------------------------------------------------------

// The file functions take full paths of any length: they use the wide calls
// with the \\?\ form.  A relative path is passed on as it is.
std::wstring widen(const std::string& text); // from the ANSI code page
std::wstring extendedPath(const std::string& path);

// Reads a whole file: false (and nothing read) when it cannot be opened.
bool readFile(const std::string& path, std::string* bytes);
// The same, empty when it cannot be read.
std::string readFile(const std::string& path);
// Replaces or makes the file with exactly these bytes.
bool writeFile(const std::string& path, const std::string& bytes);
bool copyFile(const std::string& from, const std::string& to);
bool makeFolder(const std::string& path);
// Deletes a folder and everything in it (with or without a trailing backslash).
void removeTree(const std::string& folder);

// A new GUID in registry form, "{8-4-4-4-12}", upper-case hex.
std::string freshGuid();
// True when `text` is exactly a 38-character registry-form GUID.
bool isRegistryGuid(const std::string& text);

// ---- Registry ---------------------------------------------------------------------

// The per-user value (HKCU\SOFTWARE\KAVLO\Language) named `key`.
// readUserValue gives false when the value or the key does not exist; the
// text is the value's bytes up to the first NUL.
bool readUserValue(const std::string& key, std::string* text);
// The same as a check reads it: the text, or "(none)".
std::string storedValue(const std::string& key);
void setUserValue(const std::string& key, const std::string& text);
void deleteUserValue(const std::string& key);

// Sets value `name` of the settings key under `root` (HKCU or HKLM; the key
// is made when missing) to exactly `bytes`: no NUL is added and none slips in
// behind.  Reports nothing; gives the error code.
LONG writeSettingsValue(HKEY root, const std::string& name, DWORD type, const std::string& bytes);

// A machine-wide value (HKLM\SOFTWARE\KAVLO\Language), "deflanguage" or
// "QueltoTitle".  The value as it was is saved when the object is made and
// put back when it goes.  Needs RUN_SERIAL (see above).
class MachineValue {
  public:
    explicit MachineValue(std::string name);
    ~MachineValue();
    MachineValue(const MachineValue&) = delete;
    MachineValue& operator=(const MachineValue&) = delete;

    void set(const std::string& text);       // REG_SZ with its NUL
    void setBytes(const std::string& bytes); // REG_SZ of exactly these bytes
    void remove();

  private:
    std::string name_;
    bool existed_ = false;
    DWORD type_ = 0;
    std::string saved_;
};

// Replaces HKCU\SOFTWARE\KAVLO with a volatile key that has no Language
// subkey, so that the program's (non-volatile) create of its settings key
// fails with ERROR_CHILD_MUST_BE_VOLATILE.  The tree as it was is saved and
// put back by restore() or when the object goes.  Needs RUN_SERIAL.
class VolatileVendorKey {
  public:
    VolatileVendorKey();
    ~VolatileVendorKey();
    VolatileVendorKey(const VolatileVendorKey&) = delete;
    VolatileVendorKey& operator=(const VolatileVendorKey&) = delete;
    void restore();

    struct Tree;

  private:
    std::unique_ptr<Tree> saved_;
    bool active_ = false;
};

// ---- Windows of the program ---------------------------------------------------------

enum class WindowKind { ErrorBox, Dialog, Other };

struct SeenWindow {
    HWND window = nullptr;
    WindowKind kind = WindowKind::Other;
    std::string className;
    std::string caption;
};

// Classifies a top-level window: a #32770 holding list box 1001 is the
// selection dialog; a #32770 holding the message static (id 0xFFFF) is an
// error box.
WindowKind classify(HWND window);

// Window text through WM_GETTEXT (wide), converted to the ANSI code page.
std::string windowText(HWND window);

// The error box: caption, message text (line breaks kept), whether an OK
// button (id 1) is there, and the count of red pixels on the screen inside
// its icon (the SS_ICON static, found by style).  The box is raised to the
// top first; redPixels polls until the icon shows or 3 s pass.
struct ErrorBoxView {
    std::string caption;
    std::string text;
    bool hasOk = false;
    int redPixels = 0;
};
ErrorBoxView readErrorBox(HWND box);
// Enough red inside the icon's rectangle to count as the error icon.
constexpr int errorIconMinRedPixels = 200;

// The messages of the error boxes the program can be made to show.
extern const char uniqueKeyFailed[];
extern const char noPackInstalled[];
extern const char writeExtensionFailed[];

// The text an error box of the program shows for `message` when the program
// is `programPath`.
std::string expectedErrorText(const std::string& message, const std::string& programPath);
// Expects an error box of the program: caption "Error", the full text for
// `message`, the error icon on the screen and an OK button.
void expectErrorBox(const ErrorBoxView& box, const std::string& message,
                    const std::string& programPath);

// The selection dialog as it stands: caption, list entries (LB_GETTEXT,
// wide, in list order) and the selected index (-1 for none).
struct DialogView {
    std::string caption;
    std::vector<std::string> entries;
    int selected = -1;
};
DialogView readDialog(HWND dialog);
// Selects entry `index` (LB_SETCURSEL, sent).
void selectEntry(HWND dialog, int index);
// Presses a button (BM_CLICK, posted, since the click may open a modal box
// whose answer the caller has yet to give).
void pressButton(HWND window, int id);
// Sends a message and returns once the window has processed it; false on
// timeout or when the window is gone.
bool sendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits until everything posted to the dialog so far has been handled: posts
// a selection change to its list and waits until it shows.  Leaves entry
// `index` selected.  False when the dialog is gone or the timeout passes.
bool drainDialogQueue(HWND dialog, int index);

// Polls `condition` until it holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000);
// True while `window` exists and is visible.
bool isShown(HWND window);

// ---- Running the program ---------------------------------------------------------------

// Called once for each visible top-level window of the program, as soon as
// it is first seen.  Return false for a window the case did not expect: the
// run then fails and the process is ended at once.
using WindowHandler = std::function<bool(const SeenWindow&)>;

struct RunResult {
    bool started = false;
    bool exited = false;             // ended by itself within the timeout
    DWORD exitCode = 0;              // GetExitCodeProcess: 0 or 0xFFFFFFFF
    std::vector<SeenWindow> windows; // every window seen, in order
    bool noWindow() const { return exited && windows.empty(); }
};

constexpr DWORD exitFailure = 0xFFFFFFFFu;
constexpr DWORD runTimeoutMs = 20000;

// Starts `program` with exactly `commandLine` (passed as is to
// CreateProcess, program name included) in the program's folder, watches its
// windows until it exits or `timeoutMs` passes, and returns what happened.
// Without a handler any window fails the run.  A timeout fails the test and
// ends the process.
RunResult run(const std::string& program, const std::string& commandLine,
              const WindowHandler& onWindow = nullptr, DWORD timeoutMs = runTimeoutMs);
// Watches a process that the caller started (or opened with SYNCHRONIZE and
// PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE) as `run` does; the
// handle is closed when it returns.  `commandLine` only names the run in
// failure messages.
RunResult watch(LngProcess process, DWORD processId, const std::string& commandLine,
                const WindowHandler& onWindow = nullptr, DWORD timeoutMs = runTimeoutMs);
// The same for an installation's copy; in `commandLine`, "{exe}" stands for
// the copy's full path.
RunResult run(const Installation& installation, const std::string& commandLine,
              const WindowHandler& onWindow = nullptr, DWORD timeoutMs = runTimeoutMs);

// Answers for the common cases.
WindowHandler acceptDialogWithOk(std::function<void(HWND dialog)> inspect = nullptr);
WindowHandler acceptErrorBox(std::function<void(const ErrorBoxView&)> inspect = nullptr);

// ---- The display ----------------------------------------------------------------------------

// Checks that message boxes really come up: one is shown from a thread of the
// test and must appear as a window rather than return at once.  The harness
// registers a GoogleTest environment that fails every test when it does not.
bool displayWorks(std::string* why);

} // namespace lng

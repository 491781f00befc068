// The demo: lays out an installation, runs langselect.exe there and reports
// what happened, or only sets and shows the values the demo keeps.
//
//   demo_driver.exe --installation FOLDER [demo options] [LANGSELECT OPTIONS...]
//
//   --reset             first start afresh: the installation's stored choice, the
//                       installation itself and both machine-wide values go
//   --deflanguage EXT   set the machine-wide default language "deflanguage"
//   --title TEXT        set the machine-wide dialog caption "QueltoTitle"
//   --show              then print what is stored (the guide file's key, the
//                       choice stored for it, the machine-wide values and a
//                       policy's, which wins); runs nothing
//   --program EXE       the langselect.exe to install (needed unless --show)
//   --run-title TEXT    the caption for this run only: the caption as it was is
//                       put back afterwards
//   --answer            answer the program's windows: an error box has its text
//                       printed and OK pressed; the selection dialog has its list
//                       printed, is saved as a picture when asked, and gets OK.
//                       Without it the user answers them, with no time limit.
//   --picture FILE.bmp  where --answer saves the dialog
//   --timeout SECONDS   how long --answer waits for the program to end (60)
//
// The steps run in that order, so `--reset --show` and `--title T --show` do
// both.  A run installs the program, an empty guide file demo.lng (kept when
// there) and the packs demo.DEU, demo.CSY and demo.FRA (the DLLs demo_DEU.dll
// ... beside this driver) in FOLDER, starts it with exactly the command line
// `"FOLDER\langselect.exe" OPTIONS`, the options joined by single blanks, and
// prints the exit code and the value stored for the installation.
//
// The windows, the process watch and the screen capture are the harness core's (tools/drive).
#include <windows.h>

#include "drive_files.h"
#include "drive_process.h"
#include "drive_registry.h"
#include "drive_windows.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const char stem[] = "demo";
const char* const packExtensions[] = {"DEU", "CSY", "FRA"};
const char machineKey[] = "HKLM\\SOFTWARE\\KAVLO\\Language";
const char userKey[] = "HKCU\\SOFTWARE\\KAVLO\\Language";
const char policyPath[] = "SOFTWARE\\Policies\\KAVLO\\Language"; // of HKLM

// Text of the system's code page as UTF-8, for the terminal.
std::string utf8(const std::string& text) {
    const std::wstring wide = drive::widen(text);
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

// Saves the dialog as it is drawn: its caption as active, its contents
// painted, and the picture taken once two captures in a row agree.
void savePicture(HWND dialog, const std::string& path) {
    drive::sendTimed(dialog, WM_NCACTIVATE, TRUE);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    drive::sendTimed(dialog, WM_NCACTIVATE, TRUE);
    drive::Picture last = drive::capture(dialog);
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (drive::waitFor([&] { return !IsWindow(dialog); }, 50))
            break;
        drive::Picture next = drive::capture(dialog);
        const bool same = next.pixels == last.pixels;
        last = std::move(next);
        if (same)
            break;
    }
    if (!drive::writeBmp(last, path))
        printf("picture: could not be saved to %s\n", path.c_str());
    else
        printf("picture: %dx%d saved\n", last.width, last.height);
}

void answerDialog(HWND dialog, const std::string& picturePath) {
    const drive::DialogView view = drive::readDialog(dialog);
    printf("dialog: caption \"%s\", languages:", utf8(view.caption).c_str());
    for (size_t i = 0; i < view.entries.size(); ++i)
        printf(" %s%s", static_cast<int>(i) == view.selected ? "*" : "",
               utf8(view.entries[i]).c_str());
    printf("   (* selected)\n");
    if (!picturePath.empty())
        savePicture(dialog, picturePath);
    printf("dialog: pressing OK\n");
    fflush(stdout);
    drive::pressButton(dialog, IDOK);
}

void answerErrorBox(HWND box) {
    const drive::ErrorBoxView view = drive::readErrorBox(box);
    printf("error box \"%s\":\n%s\n", utf8(view.caption).c_str(), utf8(view.text).c_str());
    printf("error box: pressing OK\n");
    fflush(stdout);
    drive::pressButton(box, IDOK);
}

// The installation's key as the program reads it from its guide file.
std::string installationKey(const std::string& folder) {
    return drive::keyOf(drive::readFile(folder + stem + ".lng"));
}

// A machine-wide value as text, or `missing` when it is not set.
std::string machineText(const char* name, const char* missing) {
    const drive::StoredValue value = drive::readSettingsValue(HKEY_LOCAL_MACHINE, name);
    return value.exists ? utf8(value.text()) : missing;
}

// A group policy's value of the same name, which the program takes instead
// of the machine-wide one while it is set; empty when it is not.
std::string policyText(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, policyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::string();
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    const LONG status =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? utf8(text) + " (wins)" : std::string();
}

// Sets a machine-wide value from the command line's own (UTF-16) text.
bool setMachineText(const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KAVLO\\Language", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Sets the machine-wide value `name` (`meaning`, in words) for good and
// says so, or that it could not.
bool setAndShowMachineText(const wchar_t* name, const char* meaning, const wchar_t* text) {
    const std::string valueName = drive::narrow(name);
    if (!setMachineText(name, text)) {
        printf("cannot set %s\n", valueName.c_str());
        return false;
    }
    printf("Machine-wide %s (%s): %s\n", meaning, valueName.c_str(),
           utf8(drive::narrow(text)).c_str());
    return true;
}

void printStored(const std::string& folder) {
    const std::string key = installationKey(folder);
    if (key.empty()) {
        printf("stored: nothing (the guide file holds no key)\n");
        return;
    }
    const drive::StoredValue value = drive::userValue(key);
    printf("stored: %s -> %s\n", key.c_str(), value.exists ? value.text().c_str() : "nothing");
}

void show(const std::string& folder) {
    const std::string guide = folder + stem + ".lng";
    const std::string key = installationKey(folder);
    if (key.empty()) {
        printf("Guide file %s: no key yet (the program writes one on its first run)\n",
               guide.c_str());
    } else {
        const drive::StoredValue value = drive::userValue(key);
        printf("Guide file %s: key %s\n", guide.c_str(), key.c_str());
        printf("Stored for it (%s, value %s): %s\n", userKey, key.c_str(),
               value.exists ? utf8(value.text()).c_str() : "nothing");
    }
    printf("Machine-wide default language (%s, deflanguage): %s\n", machineKey,
           machineText("deflanguage", "not set").c_str());
    printf("Machine-wide dialog caption (%s, QueltoTitle): %s\n", machineKey,
           machineText("QueltoTitle", "not set").c_str());
    for (const char* name : {"deflanguage", "QueltoTitle"}) {
        const std::string policy = policyText(name);
        if (!policy.empty())
            printf("Policy (HKLM\\%s, %s): %s\n", policyPath, name, policy.c_str());
    }
}

void reset(const std::string& folder) {
    const std::string key = installationKey(folder);
    if (!key.empty())
        drive::deleteSettingsValue(HKEY_CURRENT_USER, key);
    drive::removeTree(folder);
    drive::deleteSettingsValue(HKEY_LOCAL_MACHINE, "deflanguage");
    drive::deleteSettingsValue(HKEY_LOCAL_MACHINE, "QueltoTitle");
    printf("Reset: the installation %s and its stored choice removed; machine-wide "
           "deflanguage and QueltoTitle cleared.\n",
           folder.c_str());
}

// The program, the guide file (an existing one is kept, with its key) and the
// packs, which lie beside this driver.
bool layOut(const std::string& folder, const std::string& program) {
    drive::makeFolder(folder);
    if (!drive::copyFile(program, folder + "langselect.exe")) {
        printf("cannot install %s in %s\n", program.c_str(), folder.c_str());
        return false;
    }
    const std::string guide = folder + stem + ".lng";
    if (GetFileAttributesA(guide.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !drive::writeFile(guide, "")) {
        printf("cannot make the guide file %s\n", guide.c_str());
        return false;
    }
    const std::string packs = drive::testExeFolder();
    for (const char* extension : packExtensions) {
        const std::string from = packs + "demo_" + extension + ".dll";
        if (!drive::copyFile(from, folder + stem + "." + extension)) {
            printf("cannot install the pack %s\n", from.c_str());
            return false;
        }
    }
    printf("Installation: %s\n", folder.c_str());
    return true;
}

int runProgram(const std::string& folder, const std::string& options, bool answer,
               const std::string& picturePath, DWORD timeoutMs) {
    const std::string exe = folder + "langselect.exe";
    std::string commandLine = "\"" + exe + "\"";
    if (!options.empty())
        commandLine += " " + options;
    printf("running: %s\n", commandLine.c_str());
    fflush(stdout);

    drive::Started started = drive::start(exe, commandLine);
    if (!started.process.valid()) {
        printf("could not start: %s\n", started.problem.c_str());
        return 1;
    }
    // The user answers the windows when the driver does not: no time limit then.
    const drive::RunResult result = drive::watch(
        std::move(started), commandLine,
        [&](const drive::SeenWindow& seen) {
            if (answer && seen.kind == drive::WindowKind::Dialog)
                answerDialog(seen.window, picturePath);
            else if (answer && seen.kind == drive::WindowKind::ErrorBox)
                answerErrorBox(seen.window);
            return true;
        },
        answer ? timeoutMs : INFINITE);
    if (!result.exited)
        printf("no end within %lu s: the program is stopped\n", timeoutMs / 1000);
    printf("exit code: %ld (0x%08lX)\n", static_cast<long>(result.exitCode), result.exitCode);
    printStored(folder);
    return result.exited ? 0 : 1;
}

int usage(const std::string& problem) {
    fprintf(stderr, "demo_driver: %s\n", problem.c_str());
    fprintf(stderr, "usage: demo_driver --installation FOLDER [--reset] [--deflanguage EXT] "
                    "[--title TEXT] [--show]\n"
                    "                   [--program EXE] [--run-title TEXT] [--answer] "
                    "[--picture FILE.bmp] [--timeout SECONDS]\n"
                    "                   [LANGSELECT OPTIONS...]\n");
    return 2;
}

struct Request {
    std::string folder;
    std::string program;
    bool reset = false;
    bool show = false;
    bool answer = false;
    const wchar_t* deflanguage = nullptr;
    const wchar_t* title = nullptr;
    const wchar_t* runTitle = nullptr;
    std::string picturePath;
    DWORD timeoutMs = 60000;
    std::string options;
};

// The arguments as the command line gives them in UTF-16, so that a caption
// the code page cannot spell arrives whole; paths and options in the code page.
bool parse(int argc, wchar_t** argv, Request& request, std::string& problem) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--reset") {
            request.reset = true;
        } else if (arg == L"--show") {
            request.show = true;
        } else if (arg == L"--answer") {
            request.answer = true;
        } else if (arg == L"--installation" || arg == L"--program" || arg == L"--picture" ||
                   arg == L"--timeout" || arg == L"--deflanguage" || arg == L"--title" ||
                   arg == L"--run-title") {
            if (!hasValue) {
                problem = drive::narrow(arg) + " needs a value";
                return false;
            }
            const wchar_t* value = argv[++i];
            if (arg == L"--installation")
                request.folder = drive::withBackslash(drive::narrow(value));
            else if (arg == L"--program")
                request.program = drive::narrow(value);
            else if (arg == L"--picture")
                request.picturePath = drive::narrow(value);
            else if (arg == L"--timeout")
                request.timeoutMs = static_cast<DWORD>(_wtoi(value)) * 1000;
            else if (arg == L"--deflanguage")
                request.deflanguage = value;
            else if (arg == L"--title")
                request.title = value;
            else
                request.runTitle = value;
        } else if (arg.compare(0, 2, L"--") == 0) {
            problem = "unknown demo option " + drive::narrow(arg);
            return false;
        } else {
            request.options += (request.options.empty() ? "" : " ") + drive::narrow(arg);
        }
    }
    if (request.folder.empty())
        problem = "--installation FOLDER is needed";
    else if (!request.show && request.program.empty())
        problem = "--program EXE is needed for a run";
    return problem.empty();
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return usage("the command line cannot be read");
    Request request;
    std::string problem;
    const bool parsed = parse(argc, argv, request, problem);
    LocalFree(argv);
    if (!parsed)
        return usage(problem);

    if (request.reset)
        reset(request.folder);
    if (request.deflanguage != nullptr &&
        !setAndShowMachineText(L"deflanguage", "default language", request.deflanguage))
        return 1;
    if (request.title != nullptr &&
        !setAndShowMachineText(L"QueltoTitle", "dialog caption", request.title))
        return 1;
    if (request.show) {
        show(request.folder);
        return 0;
    }
    if (!layOut(request.folder, request.program))
        return 1;
    if (request.runTitle == nullptr)
        return runProgram(request.folder, request.options, request.answer, request.picturePath,
                          request.timeoutMs);
    // Put back as it was when the run is over.
    const drive::MachineValue ownTitle("QueltoTitle");
    if (!setMachineText(L"QueltoTitle", request.runTitle)) {
        printf("cannot set QueltoTitle for this run\n");
        return 1;
    }
    return runProgram(request.folder, request.options, request.answer, request.picturePath,
                      request.timeoutMs);
}

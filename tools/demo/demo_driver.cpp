// Runs langselect.exe for the demo and reports what happened:
//
//   demo_driver.exe [--answer] [--picture FILE.bmp] [--timeout SECONDS] LANGSELECT.EXE
//   demo_driver.exe --forget LANGSELECT.EXE
//
// The program is started with exactly the command line `"LANGSELECT.EXE" OPTIONS`, the
// options taken word for word from the environment variable LANGSELECT_DEMO_OPTIONS.
// With --answer the driver answers the program's windows itself: an error box has its
// text printed and OK pressed; the selection dialog has its list printed, is saved as a
// picture when asked, and gets OK.  Without it the user answers them, with no time
// limit.  At the end the exit code and the value stored for the installation are
// printed.  --forget deletes that stored value instead.
//
// The windows, the process watch and the screen capture are the tests' harness core.
#include <windows.h>

#include "testkit_files.h"
#include "testkit_process.h"
#include "testkit_registry.h"
#include "testkit_windows.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Text of the system's code page as UTF-8, for the terminal.
std::string utf8(const std::string& text) {
    const std::wstring wide = testkit::widen(text);
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

// The installation's key as the program reads it from its guide file (the
// first *.lng of the program's folder); empty when there is none.
std::string installationKey(const std::string& exe) {
    const std::string folder = testkit::folderOf(exe);
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((folder + "*.lng").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return testkit::keyOf(testkit::readFile(folder + entry.cFileName));
}

void printStored(const std::string& exe) {
    const std::string key = installationKey(exe);
    if (key.empty()) {
        printf("stored: nothing (the guide file holds no key)\n");
        return;
    }
    const testkit::StoredValue value = testkit::userValue(key);
    printf("stored: %s -> %s\n", key.c_str(), value.exists ? value.text().c_str() : "nothing");
}

int forget(const std::string& exe) {
    const std::string key = installationKey(exe);
    if (!key.empty())
        testkit::deleteSettingsValue(HKEY_CURRENT_USER, key);
    return 0;
}

// Saves the dialog as it is drawn: its caption as active, its contents
// painted, and the picture taken once two captures in a row agree.
void savePicture(HWND dialog, const std::string& path) {
    testkit::sendTimed(dialog, WM_NCACTIVATE, TRUE);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    testkit::sendTimed(dialog, WM_NCACTIVATE, TRUE);
    testkit::Picture last = testkit::capture(dialog);
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (testkit::waitFor([&] { return !IsWindow(dialog); }, 50))
            break;
        testkit::Picture next = testkit::capture(dialog);
        const bool same = next.pixels == last.pixels;
        last = std::move(next);
        if (same)
            break;
    }
    if (!testkit::writeBmp(last, path))
        printf("picture: could not be saved to %s\n", path.c_str());
    else
        printf("picture: %dx%d saved\n", last.width, last.height);
}

void answerDialog(HWND dialog, const std::string& picturePath) {
    const testkit::DialogView view = testkit::readDialog(dialog);
    printf("dialog: caption \"%s\", languages:", utf8(view.caption).c_str());
    for (size_t i = 0; i < view.entries.size(); ++i)
        printf(" %s%s", static_cast<int>(i) == view.selected ? "*" : "",
               utf8(view.entries[i]).c_str());
    printf("   (* selected)\n");
    if (!picturePath.empty())
        savePicture(dialog, picturePath);
    printf("dialog: pressing OK\n");
    fflush(stdout);
    testkit::pressButton(dialog, IDOK);
}

void answerErrorBox(HWND box) {
    const testkit::ErrorBoxView view = testkit::readErrorBox(box);
    printf("error box \"%s\":\n%s\n", utf8(view.caption).c_str(), utf8(view.text).c_str());
    printf("error box: pressing OK\n");
    fflush(stdout);
    testkit::pressButton(box, IDOK);
}

int usage() {
    fprintf(stderr, "usage: demo_driver [--answer] [--picture FILE.bmp] [--timeout SECONDS] "
                    "LANGSELECT.EXE\n       demo_driver --forget LANGSELECT.EXE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool answer = false;
    bool forgetStored = false;
    std::string picturePath;
    DWORD timeoutMs = 60000;
    std::string exe;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--answer")
            answer = true;
        else if (arg == "--forget")
            forgetStored = true;
        else if (arg == "--picture" && i + 1 < argc)
            picturePath = argv[++i];
        else if (arg == "--timeout" && i + 1 < argc)
            timeoutMs = static_cast<DWORD>(atoi(argv[++i])) * 1000;
        else if (exe.empty() && arg.compare(0, 2, "--") != 0)
            exe = arg;
        else
            return usage();
    }
    if (exe.empty())
        return usage();
    if (forgetStored)
        return forget(exe);

    const char* options = getenv("LANGSELECT_DEMO_OPTIONS");
    std::string commandLine = "\"" + exe + "\"";
    if (options != nullptr && options[0] != '\0')
        commandLine += std::string(" ") + options;
    printf("running: %s\n", commandLine.c_str());
    fflush(stdout);

    testkit::Started started = testkit::start(exe, commandLine);
    if (!started.process.valid()) {
        printf("could not start: %s\n", started.problem.c_str());
        return 1;
    }
    // The user answers the windows when the driver does not: no time limit then.
    const testkit::RunResult result = testkit::watch(
        std::move(started), commandLine,
        [&](const testkit::SeenWindow& seen) {
            if (answer && seen.kind == testkit::WindowKind::Dialog)
                answerDialog(seen.window, picturePath);
            else if (answer && seen.kind == testkit::WindowKind::ErrorBox)
                answerErrorBox(seen.window);
            return true;
        },
        answer ? timeoutMs : INFINITE);
    if (!result.exited)
        printf("no end within %lu s: the program is stopped\n", timeoutMs / 1000);
    printf("exit code: %ld (0x%08lX)\n", static_cast<long>(result.exitCode), result.exitCode);
    printStored(exe);
    return result.exited ? 0 : 1;
}

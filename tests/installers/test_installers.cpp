// The packaging examples, built against this build's langselect.exe and the
// fixture packs, installed silently, used and uninstalled.  Each case changes
// machine-wide values and Program Files: it runs alone.
//
// Both installers are built with the product values below (see
// CMakeLists.txt next to this file): the packs <stem>.DEU (German), .CSY and
// .FRA, "deflanguage" DEU and the caption "Choose a language".
#include <windows.h>
#include <tlhelp32.h>

#include "lang_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t languageKey[] = L"SOFTWARE\\KAVLO\\Language";
const wchar_t stem[] = L"lstest";
const wchar_t defaultExtension[] = L"DEU";
const wchar_t caption[] = L"Choose a language";
const wchar_t* const packExtensions[] = {L"DEU", L"CSY", L"FRA"};

// A run that needs longer than this has a window waiting for someone.
const DWORD installerTimeoutMs = 60000;
const DWORD programTimeoutMs = 20000;

// Job objects and completion ports close with CloseHandle, null when empty.
using LngJob = LngHandle<LngObjectTraits>;
using LngPort = LngHandle<LngObjectTraits>;

enum class Kind { Nsis, Msi };

struct InstallerCase {
    const char* name;
    Kind kind;
    const wchar_t* product; // the folder under Program Files
    const wchar_t* package; // the built installer, beside this test program
    bool removesUserValue;  // an MSI cannot name a value after the guide file's content
};

const InstallerCase installerCases[] = {
    {"Nsis", Kind::Nsis, L"Langselect NSIS Test", L"lstest-install.exe", true},
    {"Msi", Kind::Msi, L"Langselect MSI Test", L"lstest.msi", false},
};

// Test names already say which installer a row is.
void PrintTo(const InstallerCase& row, std::ostream* out) {
    *out << row.name;
}

std::wstring testExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring programFilesFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ExpandEnvironmentStringsW(L"%ProgramFiles%", path, MAX_PATH);
    return length > 1 && length <= MAX_PATH ? std::wstring(path) : std::wstring();
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The bytes of a file, or nothing when it cannot be read.
bool readFileBytes(const std::wstring& path, std::string& bytes) {
    LngFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    char buffer[1024];
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
        return false;
    bytes.assign(buffer, read);
    return true;
}

// "{" 8 hex digits "-" 4 "-" 4 "-" 4 "-" 12 "}", upper case.
bool isRegistryFormGuid(const std::string& text) {
    const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof pattern - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (pattern[i] == 'X' ? !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
                              : c != pattern[i])
            return false;
    }
    return true;
}

// A text value in the native 64-bit view; false when it is not there.
bool readValue(HKEY root, const std::wstring& name, std::wstring& value) {
    LngKey key;
    if (RegOpenKeyExW(root, languageKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
        ERROR_SUCCESS)
        return false;
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS)
        return false;
    value = buffer;
    return true;
}

bool valueExists(HKEY root, const std::wstring& name) {
    std::wstring ignored;
    return readValue(root, name, ignored);
}

void deleteValue(HKEY root, const std::wstring& name) {
    LngKey key;
    if (RegOpenKeyExW(root, languageKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.put()) ==
        ERROR_SUCCESS)
        RegDeleteValueW(key.get(), name.c_str());
}

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // registry-form GUIDs are ASCII
}

// Ends every process whose image lies in `folder`: a program the installer
// started outside the job (an MSI custom action runs in the installer service).
void endProcessesIn(const std::wstring& folder) {
    LngSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid() || folder.empty())
        return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        LngProcess process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                       entry.th32ProcessID));
        if (!process.valid())
            continue;
        wchar_t image[MAX_PATH];
        DWORD length = MAX_PATH;
        if (QueryFullProcessImageNameW(process.get(), 0, image, &length) &&
            _wcsnicmp(image, folder.c_str(), folder.size()) == 0)
            TerminateProcess(process.get(), 1);
    }
}

struct RunResult {
    bool finished;
    DWORD exitCode;
};

// Runs `commandLine` exactly and waits, within `timeoutMs`, until the process
// and every process it started have ended.  On a timeout everything is ended
// and the result says so.  `folder` names where a stray program may run.
RunResult run(const std::wstring& commandLine, DWORD timeoutMs, const std::wstring& folder) {
    RunResult result = {false, 0};
    LngJob job(CreateJobObjectW(nullptr, nullptr));
    LngPort port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job.valid() || !port.valid()) {
        ADD_FAILURE() << "no job object: " << GetLastError();
        return result;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job.get(), port.get()};
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof association)) {
        ADD_FAILURE() << "job object not set up: " << GetLastError();
        return result;
    }

    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start: " << GetLastError();
        return result;
    }
    LngProcess process(info.hProcess);
    LngThread thread(info.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        ADD_FAILURE() << "cannot put the process in a job: " << GetLastError();
        TerminateProcess(process.get(), 1);
        return result;
    }
    ResumeThread(thread.get());

    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    auto remaining = [deadline]() {
        const ULONGLONG now = GetTickCount64();
        return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    };
    bool ended = WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
    // An NSIS uninstaller hands over to a copy of itself and returns at once:
    // the job tells when the last of its processes is gone.
    while (ended) {
        DWORD message = 0;
        ULONG_PTR completionKey = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (!GetQueuedCompletionStatus(port.get(), &message, &completionKey, &overlapped,
                                       remaining())) {
            ended = false;
            break;
        }
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
            break;
    }
    if (!ended) {
        TerminateJobObject(job.get(), 1);
        endProcessesIn(folder);
        ADD_FAILURE() << "still running after " << timeoutMs << " ms (a window waiting?)";
        return result;
    }
    GetExitCodeProcess(process.get(), &result.exitCode);
    result.finished = true;
    return result;
}

std::string narrow(const wchar_t* text) {
    std::string result;
    for (; *text; ++text)
        result += static_cast<char>(*text);
    return result;
}

class InstallerTest : public testing::TestWithParam<InstallerCase> {
  protected:
    void SetUp() override {
        const std::wstring programFiles = programFilesFolder();
        ASSERT_FALSE(programFiles.empty());
        folder_ = programFiles + L"\\" + GetParam().product + L"\\";
        package_ = testExeFolder() + GetParam().package;
        ASSERT_TRUE(fileExists(package_)) << narrow(package_.c_str());
        ASSERT_FALSE(fileExists(folder_))
            << "left over from an earlier run: " << narrow(folder_.c_str());
        removeMachineValues();
    }

    void TearDown() override {
        // Whatever a failed check left behind.
        if (GetParam().kind == Kind::Msi)
            run(L"msiexec /x \"" + package_ + L"\" /qn", installerTimeoutMs, folder_);
        else if (fileExists(folder_ + L"uninstall.exe"))
            uninstall();
        for (const wchar_t* extension : packExtensions)
            DeleteFileW(filePath(extension).c_str());
        DeleteFileW(guidePath().c_str());
        DeleteFileW((folder_ + L"langselect.exe").c_str());
        DeleteFileW((folder_ + L"uninstall.exe").c_str());
        RemoveDirectoryW((folder_ + L"0.lng").c_str());
        RemoveDirectoryW(folder_.c_str());
        if (!key_.empty())
            deleteValue(HKEY_CURRENT_USER, key_);
        removeMachineValues();
    }

    static void removeMachineValues() {
        deleteValue(HKEY_LOCAL_MACHINE, L"deflanguage");
        deleteValue(HKEY_LOCAL_MACHINE, L"QueltoTitle");
    }

    std::wstring filePath(const wchar_t* extension) const {
        return folder_ + stem + L"." + extension;
    }
    std::wstring guidePath() const { return filePath(L"lng"); }

    RunResult install() {
        const std::wstring line = GetParam().kind == Kind::Nsis
                                      ? L"\"" + package_ + L"\" /S"
                                      : L"msiexec /i \"" + package_ + L"\" /qn";
        return run(line, installerTimeoutMs, folder_);
    }

    // NSIS: /S and _?= must not be combined here: _?= would keep the
    // uninstaller from removing itself and the folder.
    RunResult uninstall() {
        const std::wstring line = GetParam().kind == Kind::Nsis
                                      ? L"\"" + folder_ + L"uninstall.exe\" /S"
                                      : L"msiexec /x \"" + package_ + L"\" /qn";
        return run(line, installerTimeoutMs, folder_);
    }

    void expectNothingInstalled() {
        EXPECT_FALSE(fileExists(folder_ + L"langselect.exe"));
        EXPECT_FALSE(fileExists(guidePath()));
        for (const wchar_t* extension : packExtensions)
            EXPECT_FALSE(fileExists(filePath(extension))) << narrow(extension);
        EXPECT_FALSE(fileExists(folder_ + L"uninstall.exe"));
        EXPECT_FALSE(valueExists(HKEY_LOCAL_MACHINE, L"deflanguage"));
        EXPECT_FALSE(valueExists(HKEY_LOCAL_MACHINE, L"QueltoTitle"));
    }

    std::wstring folder_;  // the product folder, ending with a backslash
    std::wstring package_; // the installer
    std::wstring key_;     // the installation's key, once read
};

TEST_P(InstallerTest, InstallStoresDefaultResChangesItUninstallRemovesProduct) {
    const RunResult installed = install();
    ASSERT_TRUE(installed.finished);
    ASSERT_EQ(installed.exitCode, 0u);

    for (const wchar_t* extension : packExtensions)
        EXPECT_TRUE(fileExists(filePath(extension))) << narrow(extension);
    std::wstring value;
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, L"deflanguage", value));
    EXPECT_EQ(value, defaultExtension);
    ASSERT_TRUE(readValue(HKEY_LOCAL_MACHINE, L"QueltoTitle", value));
    EXPECT_EQ(value, caption);

    // The program's run during the install gave the empty guide file its key
    // and stored the default under it for the installing user.
    std::string guide;
    ASSERT_TRUE(readFileBytes(guidePath(), guide));
    ASSERT_TRUE(isRegistryFormGuid(guide)) << "guide file holds \"" << guide << "\"";
    key_ = widen(guide);
    ASSERT_TRUE(readValue(HKEY_CURRENT_USER, key_, value)) << guide;
    EXPECT_EQ(value, defaultExtension);

    const RunResult chosen =
        run(L"\"" + folder_ + L"langselect.exe\" /res:fra", programTimeoutMs, folder_);
    ASSERT_TRUE(chosen.finished);
    EXPECT_EQ(chosen.exitCode, 0u);
    ASSERT_TRUE(readValue(HKEY_CURRENT_USER, key_, value));
    EXPECT_EQ(value, L"FRA");

    const RunResult removed = uninstall();
    ASSERT_TRUE(removed.finished);
    EXPECT_EQ(removed.exitCode, 0u);
    expectNothingInstalled();
    EXPECT_FALSE(fileExists(folder_)) << "the product folder stays";
    EXPECT_EQ(valueExists(HKEY_CURRENT_USER, key_), !GetParam().removesUserValue)
        << "per-user value " << guide;
}

// A folder named like a guide file that sorts before the product's own is
// the first match of "*.lng": the program cannot read or write a key there,
// and its /silent run ends with -1 and no window.  The install must fail and
// leave nothing of the product behind.
TEST_P(InstallerTest, FailingProgramFailsTheInstall) {
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"0.lng").c_str(), nullptr));

    const RunResult installed = install();
    ASSERT_TRUE(installed.finished);
    EXPECT_NE(installed.exitCode, 0u);
    expectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(Installers, InstallerTest, testing::ValuesIn(installerCases),
                         [](const testing::TestParamInfo<InstallerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

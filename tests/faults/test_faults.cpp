// Bad inputs that langselect.exe must survive, as one table: each row lays out
// a fault, runs the program from outside, and checks what it showed, its exit
// code and that nothing was lost (a guide file that held a valid key keeps its
// bytes; another installation's stored choice stays as it was).
#include "lng_harness.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using lng::noPackInstalled;
using lng::uniqueKeyFailed;

const char defaultLanguageValue[] = "deflanguage";
const char programName[] = "langselect.exe";

// Bytes that no parser should make sense of, the same on every run.
std::string noiseBytes(size_t count) {
    std::string bytes(count, '\0');
    unsigned state = 0x2545F491u;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 23);
    }
    bytes[0] = 'Q'; // never "MZ"
    return bytes;
}

// The set-up of one row: the files of the installation, the registry values,
// and whatever the fault needs held while the program runs.  Nested folders
// lie inside the installation's, which goes with everything in it.
class Fault {
  public:
    explicit Fault(lng::Installation& installation)
        : installation_(installation), folder_(installation.folder()),
          program_(installation.program()) {}

    ~Fault() {
        release();
        for (const std::string& key : {key_, freshKey_}) {
            if (!key.empty())
                lng::deleteUserValue(key);
        }
    }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& program() const { return program_; }
    std::string guidePath() const { return folder_ + stem_ + ".lng"; }
    // The key the guide file gives (set by validKey and guideWithKey).
    const std::string& key() const { return key_; }
    bool broken() const { return broken_; }

    // Moves the installation into nested folders so that the program's full
    // path is exactly `length` characters long.
    void nestProgram(size_t length) {
        const size_t nameLength = sizeof programName - 1;
        std::string folder = folder_;
        if (length < folder.size() + nameLength + 2)
            return fail("program path too short for nesting: " + std::to_string(length));
        size_t remaining = length - nameLength - folder.size();
        while (remaining > 0) {
            size_t segment = remaining > 101 ? 101 : remaining;
            if (remaining - segment == 1)
                segment -= 2;
            folder += std::string(segment - 1, static_cast<char>('a' + folder.size() % 26)) + "\\";
            remaining -= segment;
            if (!lng::makeFolder(folder))
                return fail("cannot make folder " + folder);
        }
        folder_ = folder;
        program_ = folder + programName;
        if (!lng::copyFile(installation_.program(), program_))
            fail("cannot copy the program to " + program_);
        if (program_.size() != length)
            fail("program path has " + std::to_string(program_.size()) + " characters");
    }

    // A guide file holding a fresh GUID key.
    void validKey() {
        key_ = lng::freshGuid();
        guide(key_);
    }
    // A guide file of these bytes, which give the key `key` (empty: none).
    void guideWithKey(const std::string& bytes, const std::string& key) {
        key_ = key;
        guide(bytes);
    }
    void guide(const std::string& bytes) { file(stem_ + ".lng", bytes); }
    // The stem of the guide file and the packs that follow (X unless set).
    void stem(const std::string& name) { stem_ = name; }

    void pack(const std::string& extension, const char* fixture) {
        const std::string source = lng::fixturePath(fixture);
        if (!lng::copyFile(source, folder_ + stem_ + "." + extension))
            fail("cannot copy fixture " + source);
    }
    void file(const std::string& name, const std::string& bytes) {
        if (!lng::writeFile(folder_ + name, bytes))
            fail("cannot write " + folder_ + name);
    }
    void folderNamed(const std::string& name) {
        if (!lng::makeFolder(folder_ + name))
            fail("cannot make folder " + folder_ + name);
    }

    // Opens the guide file for reading and writing and shares it with nobody
    // until the run is over, so the program can neither read nor replace it.
    void holdGuide() {
        guideBefore_ = readGuide();
        guideCaptured_ = true;
        held_.reset(CreateFileW(lng::extendedPath(guidePath()).c_str(),
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held_.valid())
            fail("cannot hold the guide file open");
    }

    // The per-user value named by the guide's key, of exactly these bytes.
    void userValue(DWORD type, const std::string& bytes) {
        setValue(HKEY_CURRENT_USER, key_, type, bytes);
    }
    // The machine-wide "deflanguage" value; put back as it was with the row.
    void defaultLanguage(DWORD type, const std::string& bytes) {
        machineValue_ = std::make_unique<lng::MachineValue>(defaultLanguageValue);
        setValue(HKEY_LOCAL_MACHINE, defaultLanguageValue, type, bytes);
    }

    // Ends whatever the fault held during the run.
    void release() { held_.reset(); }

    std::string readGuide() const {
        std::string content;
        return lng::readFile(guidePath(), &content) ? content : "(unreadable)";
    }
    // The guide file as it was before the run (read before it was held).
    std::string guideBefore() const { return guideCaptured_ ? guideBefore_ : readGuide(); }
    // Remembers a key the program wrote, so that its value is removed too.
    void noteFreshKey(const std::string& key) { freshKey_ = key; }

  private:
    void fail(const std::string& why) {
        broken_ = true;
        ADD_FAILURE() << "set-up: " << why;
    }

    void setValue(HKEY root, const std::string& name, DWORD type, const std::string& bytes) {
        if (lng::writeSettingsValue(root, name, type, bytes) != ERROR_SUCCESS)
            fail("cannot set registry value " + name);
    }

    lng::Installation& installation_;
    std::string folder_;
    std::string program_;
    std::string key_;
    std::string freshKey_;
    LngFile held_;
    std::string stem_ = "X";
    std::string guideBefore_;
    bool guideCaptured_ = false;
    bool broken_ = false;
    std::unique_ptr<lng::MachineValue> machineValue_;
};

// ---- Starting a program whose path CreateProcess refuses ------------------------------------

// The running process whose image is `program`, opened for watching; null
// when none shows up within `timeoutMs`.
LngProcess openProcessOf(const std::string& program, DWORD* processId, DWORD timeoutMs) {
    LngProcess found;
    lng::waitFor(
        [&] {
            const LngSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
            if (!snapshot.valid())
                return false;
            PROCESSENTRY32 entry = {};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32First(snapshot.get(), &entry); more && !found.valid();
                 more = Process32Next(snapshot.get(), &entry)) {
                if (lstrcmpiA(entry.szExeFile, programName) != 0)
                    continue;
                LngProcess process(
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, entry.th32ProcessID));
                if (!process.valid())
                    continue;
                char image[2048];
                DWORD length = sizeof image;
                if (QueryFullProcessImageNameA(process.get(), 0, image, &length) &&
                    lstrcmpiA(image, program.c_str()) == 0) {
                    found = std::move(process);
                    *processId = entry.th32ProcessID;
                }
            }
            return found.valid();
        },
        timeoutMs);
    return found;
}

// Under Wine, the Unix loader given the file's Unix path starts a program
// whose Windows path CreateProcess refuses.  Gives the process found by its
// image path, or null with the reason.
LngProcess startThroughWineLoader(const std::string& program, const std::string& tail,
                                  DWORD* processId, std::string* why) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    using DosFileName = WCHAR*(CDECL*)(const char*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosFileName = reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
    char loader[1024];
    const DWORD loaderLength = GetEnvironmentVariableA("WINELOADER", loader, sizeof loader);
    if (unixFileName == nullptr || dosFileName == nullptr || loaderLength == 0 ||
        loaderLength >= sizeof loader) {
        *why = "CreateProcess refuses the path and this is not Wine, whose loader could start it";
        return LngProcess();
    }
    // Both names come from the process heap.
    const LngHeapBlock unixProgram(unixFileName(lng::widen(program).c_str()));
    const LngHeapBlock dosLoader(dosFileName(loader));
    if (!unixProgram.valid() || !dosLoader.valid()) {
        *why = "Wine gives no Unix path for the program or no Windows path for its loader";
        return LngProcess();
    }
    // The loader takes its own Unix path as its first argument.
    std::wstring line = L"\"" + lng::widen(loader) + L"\" \"" +
                        lng::widen(static_cast<const char*>(unixProgram.get())) + L"\"" +
                        lng::widen(tail);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(static_cast<const WCHAR*>(dosLoader.get()), &line[0], nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &startup, &started)) {
        *why = "Wine's loader does not start (error " + std::to_string(GetLastError()) + ")";
        return LngProcess();
    }
    {
        // A Unix program gets no Windows process handle: the loader's go at
        // once, and the program is found by its image.
        const LngProcess loaderProcess(started.hProcess);
        const LngThread loaderThread(started.hThread);
    }
    LngProcess process = openProcessOf(program, processId, 10000);
    if (!process.valid())
        *why = "the program started by Wine's loader never showed up";
    return process;
}

// Runs the row's program: as the harness does when CreateProcess takes its
// path, else through Wine's loader.  False, with the reason, when it cannot
// be started at all on this platform.
bool runProgram(const Fault& fault, const std::string& tail, const lng::WindowHandler& onWindow,
                lng::RunResult* result, std::string* skipped) {
    const std::string commandLine = "\"" + fault.program() + "\"" + tail;
    if (fault.program().size() < MAX_PATH) {
        *result = lng::run(fault.program(), commandLine, onWindow);
        return true;
    }
    DWORD processId = 0;
    LngProcess process = startThroughWineLoader(fault.program(), tail, &processId, skipped);
    if (!process.valid())
        return false;
    *result = lng::watch(std::move(process), processId, commandLine, onWindow);
    return true;
}

// ---- The table -------------------------------------------------------------------------------

enum class Shown { Nothing, Box, Dialog };
enum class GuideAfter { Same, Fresh };

struct Row {
    std::string fault;
    std::function<void(Fault&)> setup;
    const char* tail;
    Shown shown;
    const char* message; // Box: its message
    WORD preselected;    // Dialog: language of the preselected entry; 0: the first entry
    DWORD exitCode;
    GuideAfter guide;
    const char* stored; // per-user value for the guide's key afterwards; nullptr: none
    bool machineWide;   // changes "deflanguage": runs in SharedFaultTable
    DWORD withinMs;     // 0: no time limit beyond the harness's
};

constexpr DWORD failed = lng::exitFailure;

std::string utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The first 300 characters of a key that never meets a control byte.
std::string keyish300() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('0' + i % 10 + (i / 10 % 2) * ('a' - '0'));
    return text;
}

std::string dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// 0x00554544 in little-endian order: the bytes "DEU" and a NUL.
const DWORD deuDword = 0x00554544;
const std::string deuNul300 = std::string("DEU", 4) + std::string(296, 'x');
const std::string deuNul256 = std::string("DEU", 4) + std::string(252, 'x');
const std::string noNul256 = std::string(256, 'D');

void twoPacks(Fault& f) {
    f.validKey();
    f.pack("DEU", "de");
    f.pack("CSY", "cs");
}

void threePacks(Fault& f) {
    twoPacks(f);
    f.pack("FRA", "fr");
}

// Faults in the installation's files.
const Row fileRows[] = {
    // The guide file.
    {"guide file empty",
     [](Fault& f) {
         f.guide("");
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Fresh, "DEU", false, 0},
    {"guide file of 9 characters",
     [](Fault& f) {
         f.guide("short key");
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Fresh, "DEU", false, 0},
    {"guide file starting with a UTF-8 BOM",
     [](Fault& f) {
         f.guide("\xEF\xBB\xBF" + lng::freshGuid());
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Fresh, "DEU", false, 0},
    {"guide file holding UTF-16 text",
     [](Fault& f) {
         f.guide(utf16(lng::freshGuid()));
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Fresh, "DEU", false, 0},
    {"guide file of 400 bytes, a valid key in its first line",
     [](Fault& f) {
         const std::string key = lng::freshGuid();
         f.guideWithKey(key + "\r\n" + std::string(360, 'x'), key);
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "DEU", false, 0},
    {"guide file of 300 key-ish bytes: the key is the first 255",
     [](Fault& f) {
         f.guideWithKey(keyish300(), keyish300().substr(0, 255));
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "DEU", false, 0},
    {"empty guide file held open without sharing",
     [](Fault& f) {
         f.guide("");
         f.pack("DEU", "de");
         f.holdGuide();
     },
     "", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"empty guide file held open without sharing, /silent",
     [](Fault& f) {
         f.guide("");
         f.pack("DEU", "de");
         f.holdGuide();
     },
     " /silent", Shown::Nothing, nullptr, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"guide file with a valid key held open without sharing",
     [](Fault& f) {
         f.validKey();
         f.pack("DEU", "de");
         f.holdGuide();
     },
     " /res:deu", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"a folder X.lng as the only match",
     [](Fault& f) {
         f.folderNamed("X.lng");
         f.pack("DEU", "de");
     },
     "", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"a folder X.lng as the only match, /silent",
     [](Fault& f) {
         f.folderNamed("X.lng");
         f.pack("DEU", "de");
     },
     " /silent", Shown::Nothing, nullptr, 0, failed, GuideAfter::Same, nullptr, false, 0},

    // Pack files.
    {"random bytes as X.DEU beside a good X.CSY",
     [](Fault& f) {
         f.validKey();
         f.file("X.DEU", noiseBytes(4096));
         f.pack("CSY", "cs");
     },
     " /silent", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "CSY", false, 0},
    {"the first 1,000 bytes of a pack as X.DEU beside a good X.CSY",
     [](Fault& f) {
         f.validKey();
         f.file("X.DEU", lng::readFile(lng::fixturePath("de")).substr(0, 1000));
         f.pack("CSY", "cs");
     },
     " /silent", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "CSY", false, 0},
    {"random bytes as X.DEU alone",
     [](Fault& f) {
         f.validKey();
         f.file("X.DEU", noiseBytes(4096));
     },
     "", Shown::Box, noPackInstalled, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"the first 1,000 bytes of a pack as X.DEU alone, /silent",
     [](Fault& f) {
         f.validKey();
         f.file("X.DEU", lng::readFile(lng::fixturePath("de")).substr(0, 1000));
     },
     " /silent", Shown::Box, noPackInstalled, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"an empty X.DEU alone",
     [](Fault& f) {
         f.validKey();
         f.file("X.DEU", "");
     },
     " /res:deu", Shown::Box, noPackInstalled, 0, failed, GuideAfter::Same, nullptr, false, 0},

    // The program's own path.
    {"program path of 259 characters",
     [](Fault& f) {
         f.nestProgram(259);
         f.validKey();
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "DEU", false, 0},
    {"program path of 260 characters",
     [](Fault& f) {
         f.nestProgram(260);
         f.validKey();
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"program path of 300 characters",
     [](Fault& f) {
         f.nestProgram(300);
         f.validKey();
         f.pack("DEU", "de");
     },
     "", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},

    // Paths inside the installation folder: the program's own path fits,
    // the guide file's or a pack's does not.  (The folder is 226 characters.)
    {"guide file path of 259 characters",
     [](Fault& f) {
         f.nestProgram(240);
         f.stem(std::string(29, 'S'));
         f.validKey();
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "DEU", false, 0},
    {"guide file path of 260 characters",
     [](Fault& f) {
         f.nestProgram(240);
         f.stem(std::string(30, 'S'));
         f.validKey();
         f.pack("DEU", "de");
     },
     " /res:deu", Shown::Box, uniqueKeyFailed, 0, failed, GuideAfter::Same, nullptr, false, 0},
    {"pack path of 260 characters beside a short one",
     [](Fault& f) {
         f.nestProgram(240);
         f.validKey();
         f.pack("DEU", "de");
         f.pack(std::string(32, 'E'), "cs");
     },
     " /silent", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "DEU", false, 0},

    // A crowded folder.
    {"5,000 files: 4,900 unrelated, 97 X.Tnnn without version information, 3 packs",
     [](Fault& f) {
         threePacks(f);
         char name[32];
         for (int i = 0; i < 4900; ++i) {
             std::snprintf(name, sizeof name, "data-%04d.bin", i);
             f.file(name, "");
         }
         for (int i = 0; i < 97; ++i) {
             std::snprintf(name, sizeof name, "X.T%03d", i);
             f.file(name, "not a language pack");
         }
     },
     " /res:fra", Shown::Nothing, nullptr, 0, 0, GuideAfter::Same, "FRA", false, 10000},
};

// Odd registry values, each read as the per-user choice and as the
// machine-wide default.  `givesDeu`: they are read as DEU; else as nothing.
struct OddValue {
    const char* what;
    DWORD type;
    std::string bytes;
    bool givesDeu;
};

const OddValue oddValues[] = {
    {"of 300 bytes (DEU, NUL, 296 more)", REG_SZ, deuNul300, false},
    {"of 256 bytes, no NUL", REG_SZ, noNul256, false},
    {"of 256 bytes, the last not NUL (DEU, NUL, 252 more)", REG_SZ, deuNul256, false},
    {"DEU of 3 bytes, no NUL", REG_SZ, "DEU", true},
    {"of type REG_DWORD 0x00554544", REG_DWORD, dword(deuDword), true},
};

// The per-user value: what it gives shows as the dialog's preselected entry
// (else the first, Czech), and OK stores that entry.
Row userValueRow(const OddValue& value) {
    return {std::string("per-user value ") + value.what,
            [&value](Fault& f) {
                threePacks(f);
                f.userValue(value.type, value.bytes);
            },
            "",
            Shown::Dialog,
            nullptr,
            static_cast<WORD>(value.givesDeu ? 0x0407 : 0),
            0,
            GuideAfter::Same,
            value.givesDeu ? "DEU" : "CSY",
            false,
            0};
}

// The machine-wide default language: what it gives is what /silent stores;
// else the dialog comes up and OK stores its first entry, Czech.
Row defaultLanguageRow(const OddValue& value) {
    return {std::string(defaultLanguageValue) + " " + value.what,
            [&value](Fault& f) {
                twoPacks(f);
                f.defaultLanguage(value.type, value.bytes);
            },
            " /silent",
            value.givesDeu ? Shown::Nothing : Shown::Dialog,
            nullptr,
            0,
            0,
            GuideAfter::Same,
            value.givesDeu ? "DEU" : "CSY",
            true,
            0};
}

const std::vector<Row> rows = [] {
    std::vector<Row> all(std::begin(fileRows), std::end(fileRows));
    for (const OddValue& value : oddValues)
        all.push_back(userValueRow(value));
    for (const OddValue& value : oddValues)
        all.push_back(defaultLanguageRow(value));
    return all;
}();

// What one row's run showed, checked as it came.
lng::WindowHandler expectShown(const Row& row, const Fault& fault, int* answered) {
    return [&row, &fault, answered](const lng::SeenWindow& seen) {
        if (*answered > 0)
            return false; // one window per row at most
        if (row.shown == Shown::Box && seen.kind == lng::WindowKind::ErrorBox) {
            // A long program path makes the box wider than the screen, its
            // icon left of it: move the box's left edge onto the screen.
            RECT frame;
            if (GetWindowRect(seen.window, &frame) && frame.left < 0)
                SetWindowPos(seen.window, nullptr, 0, frame.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            lng::expectErrorBox(lng::readErrorBox(seen.window), row.message, fault.program());
            ++*answered;
            lng::pressButton(seen.window, IDOK);
            return true;
        }
        if (row.shown == Shown::Dialog && seen.kind == lng::WindowKind::Dialog) {
            const lng::DialogView dialog = lng::readDialog(seen.window);
            if (row.preselected == 0) {
                EXPECT_EQ(dialog.selected, 0) << "preselected another than the first entry";
            } else if (dialog.selected < 0 ||
                       static_cast<size_t>(dialog.selected) >= dialog.entries.size()) {
                ADD_FAILURE() << "no entry preselected";
            } else {
                EXPECT_EQ(dialog.entries[static_cast<size_t>(dialog.selected)],
                          lng::languageName(row.preselected));
            }
            ++*answered;
            lng::pressButton(seen.window, IDOK);
            return true;
        }
        return false;
    };
}

void runTable(bool machineWide) {
    // Another installation with its own key and stored choice: no row may touch it.
    lng::Installation other("Other");
    const std::string otherKey = other.writeFreshKey();
    lng::setUserValue(otherKey, "FRA");
    ASSERT_EQ(lng::storedValue(otherKey), "FRA");

    std::vector<std::string> skipped;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.machineWide != machineWide)
            continue;
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.fault);
        lng::Installation installation;
        Fault fault(installation);
        row.setup(fault);
        if (fault.broken())
            continue;
        const std::string guideBefore = fault.guideBefore();

        int answered = 0;
        lng::RunResult result;
        std::string whyNot;
        const ULONGLONG start = GetTickCount64();
        if (!runProgram(fault, row.tail, expectShown(row, fault, &answered), &result, &whyNot)) {
            skipped.push_back("row " + std::to_string(i) + " (" + row.fault + "): " + whyNot);
            continue;
        }
        const ULONGLONG elapsed = GetTickCount64() - start;
        fault.release();

        EXPECT_TRUE(result.exited) << "did not end by itself";
        EXPECT_EQ(answered, row.shown == Shown::Nothing ? 0 : 1) << "the expected window";
        EXPECT_EQ(result.windows.size(), row.shown == Shown::Nothing ? 0u : 1u);
        EXPECT_EQ(result.exitCode, row.exitCode);
        if (row.withinMs != 0) {
            EXPECT_LE(elapsed, row.withinMs) << "the run took " << elapsed << " ms";
        }

        const std::string guideAfter = fault.readGuide();
        std::string key = fault.key();
        if (row.guide == GuideAfter::Same) {
            EXPECT_EQ(guideAfter, guideBefore) << "the guide file changed";
        } else {
            EXPECT_TRUE(lng::isRegistryGuid(guideAfter))
                << "no fresh 38-character key alone in the guide file: \"" << guideAfter << "\"";
            key = guideAfter;
            fault.noteFreshKey(key);
        }
        if (!key.empty()) {
            EXPECT_EQ(lng::storedValue(key), row.stored != nullptr ? row.stored : "(none)");
        }
        EXPECT_EQ(lng::storedValue(otherKey), "FRA") << "another installation's choice changed";
        EXPECT_EQ(other.readGuide(), otherKey) << "another installation's guide file changed";
    }
    for (const std::string& row : skipped)
        std::printf("skipped %s\n", row.c_str());
    if (!skipped.empty())
        GTEST_SKIP() << skipped.size() << " row(s) cannot be produced here (see above)";
}

TEST(FaultTable, BadInputsGetTheirBoxOrFallback) {
    runTable(false);
}

TEST(SharedFaultTable, BadDefaultLanguageValues) {
    runTable(true);
}

} // namespace

// The installation's key in its guide file: how it is read (line ends,
// blanks, byte order marks, 255 bytes), which of several *.lng files is the
// guide file, and the key kept whatever else holds or touches the file:
// another process holding it for a moment or long (let go after a delay,
// keyed by another instance meanwhile, held by readers), first runs at once,
// a write cut short, a file that takes writes and never gives them back,
// read-only, hidden and system files.  Every table row also checks that
// another installation's key and choice stay as they were.  Suites named
// Shared... run alone.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_started.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using testkit::operator<<;

using testkit::box;
using testkit::Case;
using testkit::dialogSelecting;
using testkit::Installation;
using testkit::keyed;
using testkit::Outcome;
using testkit::quietFailure;
using testkit::stores;
using testkit::storesFresh;
using testkit::unkeyed;

using contract::noPackInstalled;
using contract::uniqueKeyFailed;

class GuideKey : public ::testing::TestWithParam<Case> {
  protected:
    testkit::OtherInstallation other_;
};

TEST_P(GuideKey, Runs) {
    Installation installation;
    testkit::checkCase(GetParam(), installation);
    other_.expectUntouched();
}

std::string utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// 300 characters of a key that never meets a control byte.  The key is its
// first 255, so they start with a fresh GUID: copies of this test that run at
// once (one per locale) never share a key.
std::string keyish300() {
    std::string text = testkit::freshGuid();
    for (int i = static_cast<int>(text.size()); i < 300; ++i)
        text += static_cast<char>('0' + i % 10 + (i / 10 % 2) * ('a' - '0'));
    return text;
}

// A guide file of `content`; "%KEY%" in it stands for a fresh GUID.
std::function<void(Installation&)> guide(std::string content) {
    return [content](Installation& installation) {
        std::string bytes = content;
        const size_t at = bytes.find("%KEY%");
        if (at != std::string::npos)
            bytes.replace(at, 5, testkit::freshGuid());
        installation.guide(bytes).files("X.DEU=de");
    };
}

// A guide file of the bytes `bytes` makes when the row is laid out.
std::function<void(Installation&)> made(std::string (*bytes)()) {
    return [bytes](Installation& installation) { installation.guide(bytes()).files("X.DEU=de"); };
}

const Case guides[] = {
    {"guide_empty", guide(""), " /res:deu", storesFresh("DEU")},
    {"guide_key_crlf", guide("%KEY%\r\n"), " /res:deu", stores("DEU")},
    // A blank and more text on the first line stay part of the key.
    {"guide_key_blank_more", guide("%KEY% and more\r\nnext line"), " /res:deu", stores("DEU")},
    {"guide_nine_characters", guide("short key"), " /res:deu", storesFresh("DEU")},
    {"guide_utf8_bom", guide("\xEF\xBB\xBF%KEY%"), " /res:deu", storesFresh("DEU")},
    {"guide_utf16_no_bom", guide(std::string("{\0A\0B\0C\0D\0E\0F\0G\0H\0I\0J\0", 22)), " /res:deu",
     storesFresh("DEU")},
    // The key is the first 255 bytes: their own in every copy of this test.
    {"guide_300_bytes", guide("%KEY%" + std::string(262, 'k')), " /res:deu", stores("DEU")},
    // A folder named like the guide file, the only match: no key can be read or made there.
    {"guide_is_folder", unkeyed("X.lng=folder X.DEU=de"), "", box(uniqueKeyFailed)},
    {"guide_is_folder_silent", unkeyed("X.lng=folder X.DEU=de"), " /Silent", quietFailure()},
    {"guide_utf16_with_bom", made([] { return utf16(testkit::freshGuid()); }), " /res:deu",
     storesFresh("DEU")},
    {"guide_400_bytes_key_first_line", guide("%KEY%\r\n" + std::string(360, 'x')), " /res:deu",
     stores("DEU")},
    {"guide_300_keyish_bytes", made(keyish300), " /res:deu", stores("DEU")}, // key: the first 255
    {"guide_empty_held_open", [](Installation& i) { i.guide("").files("X.DEU=de").holdGuide(); },
     "", box(uniqueKeyFailed)},
    {"guide_empty_held_open_silent",
     [](Installation& i) { i.guide("").files("X.DEU=de").holdGuide(); }, " /silent",
     quietFailure()},
    {"guide_key_held_open",
     [](Installation& i) {
         i.key();
         i.files("X.DEU=de").holdGuide();
     },
     " /res:deu", box(uniqueKeyFailed)},
};
INSTANTIATE_TEST_SUITE_P(Contents, GuideKey, ::testing::ValuesIn(guides), testkit::NameRows());

// Copies of the guide file beside it, named as Explorer and sync tools name
// them, each sorting before the guide file: the installation is the one
// whose stem has packs.  The copy holds the guide file's bytes.
std::function<void(Installation&)> copiedGuide(const char* copyName, bool keyedGuide,
                                               const char* files = "X.DEU=de X.FRA=fr") {
    return [=](Installation& installation) {
        if (keyedGuide) {
            installation.key();
            installation.stored("DEU");
        } else {
            installation.guide("");
        }
        installation.files(files).file(copyName, installation.readGuide());
        const std::vector<std::string> order = installation.searchOrder("*.lng");
        if (order.empty() || order[0] != copyName)
            ADD_FAILURE() << "cannot test: \"" << copyName
                          << "\" is not the directory search's first *.lng here";
    };
}

// Another file of the guide file's extension, holding a key of its own,
// beside the keyed guide file (the choice DEU stored for it) and its packs.
std::function<void(Installation&)> otherGuide(const char* name) {
    return [=](Installation& installation) {
        installation.key();
        installation.stored("DEU");
        // ".DEU" would be a pack of a stem "".
        installation.files("X.DEU=de X.FRA=fr .DEU=de").file(name, testkit::freshGuid());
        const std::vector<std::string> order = installation.searchOrder("*.lng");
        if (order.empty() || order[0] != name)
            ADD_FAILURE() << "cannot test: \"" << name
                          << "\" is not the directory search's first *.lng here";
    };
}

void onlyNamedLng(Installation& installation) {
    installation.files(".DEU=de").file(".lng", testkit::freshGuid());
}

const Case guideCopies[] = {
    {"explorer_copy_dialog", copiedGuide("X - Copy.lng", true), "", dialogSelecting("DEU")},
    {"explorer_copy_res", copiedGuide("X - Copy.lng", true), " /res:fra", stores("FRA")},
    {"copy_of_silent_res", copiedGuide("Copy of X.lng", true), " /silent /res:fra", stores("FRA")},
    {"conflicted_copy_dialog", copiedGuide("X (conflicted copy).lng", true), "",
     dialogSelecting("DEU")},
    {"machine_copy_first_run", copiedGuide("X-DESKTOP-4F2.lng", false), " /res:fra",
     storesFresh("FRA")},
    // A folder named like a pack of the copy's stem is no pack: the copy is
    // still no installation.
    {"copy_beside_folder_named_like_its_pack",
     copiedGuide("X-DESKTOP-4F2.lng", true, "X.DEU=de X.FRA=fr X-DESKTOP-4F2.d=folder"),
     " /res:fra", stores("FRA")},
    // A file named only ".lng" has no stem: it is no guide file, whatever it holds.
    {"file_named_only_lng", otherGuide(".lng"), " /res:fra", stores("FRA")},
    {"file_named_only_lng_dialog", otherGuide(".lng"), "", dialogSelecting("DEU")},
    {"file_named_only_lng_alone", onlyNamedLng, " /res:deu", box(uniqueKeyFailed)},
    // No stem has packs: the first guide file, as with one.
    {"no_stem_has_packs", copiedGuide("Copy of X.lng", true, "Y.DEU=de"), " /res:deu",
     box(noPackInstalled)},
};
INSTANTIATE_TEST_SUITE_P(Copies, GuideKey, ::testing::ValuesIn(guideCopies), testkit::NameRows());

TEST(GuideFile, TwoInstallationsKeepSeparateChoices) {
    Installation first;
    Installation second;
    const std::string firstKey = first.key();
    const std::string secondKey = second.key();
    first.files("X.DEU=de X.CSY=cs");
    second.files("X.DEU=de X.CSY=cs");
    EXPECT_TRUE(testkit::run(first, "\"{exe}\" /res:deu").windows.empty());
    EXPECT_TRUE(testkit::run(second, "\"{exe}\" /res:csy").windows.empty());
    EXPECT_TRUE(testkit::storedExactly(firstKey, "DEU"));
    EXPECT_TRUE(testkit::storedExactly(secondKey, "CSY"));
}

// A backup of the guide file with a longer extension, whose 8.3 alias
// (BACKUP~1.LNG) matches "*.lng" and sorts first.
TEST(GuideSearch, SkipsLongerExtensions) {
    Installation installation;
    installation.key();
    installation.files("X.DEU=de X.FRA=fr");
    installation.file("Backup.lngbak", testkit::freshGuid());
    installation.file("A.lng~", testkit::freshGuid());
    const std::vector<std::string> order = installation.searchOrder("*.lng");
    ASSERT_FALSE(order.empty());
    ASSERT_NE(order.front(), "X.lng") << "the search gives the guide file first here: no fault";
    testkit::checkStarted(testkit::stores("FRA"), installation, " /res:fra",
                          testkit::plainStart(installation));
}

// A guide file marked read-only, hidden or system: a key it holds is read
// (a per-machine installation's file that users may not write), but one it
// lacks is never written into it, as it could not be replaced either.
struct AttributeRow {
    testkit::RowName name;
    DWORD attribute;
    bool keyed;
    const char* tail;
    testkit::Outcome outcome;
};

const AttributeRow attributeRows[] = {
    {"read_only_keyed_first_run", FILE_ATTRIBUTE_READONLY, true, " /res:deu",
     testkit::stores("DEU")},
    {"hidden_keyed_first_run", FILE_ATTRIBUTE_HIDDEN, true, " /res:deu", testkit::stores("DEU")},
    {"read_only_empty", FILE_ATTRIBUTE_READONLY, false, " /res:deu",
     testkit::box(contract::uniqueKeyFailed)},
    {"hidden_empty", FILE_ATTRIBUTE_HIDDEN, false, " /res:deu",
     testkit::box(contract::uniqueKeyFailed)},
    {"system_empty_silent", FILE_ATTRIBUTE_SYSTEM, false, " /silent", testkit::quietFailure()},
};

class GuideAttributes : public ::testing::TestWithParam<AttributeRow> {};

TEST_P(GuideAttributes, KeyReadNeverForced) {
    const AttributeRow& row = GetParam();
    const testkit::RowScope scope(row);
    Installation installation;
    if (row.keyed)
        installation.key();
    else
        installation.guide("");
    installation.files("X.DEU=de");
    ASSERT_TRUE(SetFileAttributesA(installation.guidePath().c_str(), row.attribute));
    testkit::checkStarted(row.outcome, installation, row.tail, testkit::plainStart(installation));
    SetFileAttributesA(installation.guidePath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Attributes, GuideAttributes, ::testing::ValuesIn(attributeRows),
                         testkit::NameRows());

// The guide file held by another process (a backup, sync or virus-scan tool,
// another instance) while the program runs: held with no sharing and let go
// after a delay, or held for reading only for the whole run.  A held file
// never changes what a run does: the key stays, the dialog preselects the
// stored pack, /res: stores.  The program runs under the test as its
// debugger, which sees it load ole32, the GUID service: never while the file
// is held (a key is made only on what the free file holds), and, but for the
// dialog's own use of it, never when the file holds a key.
struct HeldRow {
    testkit::RowName name;
    bool keyed;       // a key and the stored choice DEU; else an empty guide file
    DWORD releaseMs;  // the delay after the start
    std::string tail; // after the quoted program name
    Outcome outcome;
};

std::vector<HeldRow> heldRows() {
    std::vector<HeldRow> rows;
    const struct {
        const char* name;
        DWORD ms;
    } releases[] = {{"after_20ms", 20},
                    {"after_100ms", 100},
                    {"after_300ms", 300},
                    {"after_400ms", 400},
                    {"after_1200ms", 1200}};
    for (const auto& release : releases) {
        const std::string suffix = std::string("_") + release.name;
        rows.push_back({"keyed_res_fra" + suffix, true, release.ms, " /silent /res:fra",
                        testkit::stores("FRA")});
        rows.push_back(
            {"keyed_dialog" + suffix, true, release.ms, "", testkit::dialogSelecting("DEU")});
        rows.push_back({"empty_res_fra" + suffix, false, release.ms, " /res:fra",
                        testkit::storesFresh("FRA")});
    }
    // Held past the stored choice's read, let go while the key is made sure
    // of: the choice read then is the one the dialog preselects.
    const struct {
        const char* name;
        DWORD ms;
    } longHolds[] = {{"after_2500ms", 2500}, {"after_3500ms", 3500}, {"after_4500ms", 4500}};
    for (const auto& release : longHolds) {
        const std::string suffix = std::string("_") + release.name;
        rows.push_back(
            {"keyed_dialog" + suffix, true, release.ms, "", testkit::dialogSelecting("DEU")});
        rows.push_back(
            {"keyed_res_fra" + suffix, true, release.ms, " /res:fra", testkit::stores("FRA")});
    }
    return rows;
}

class HeldGuide : public ::testing::TestWithParam<HeldRow> {};

TEST_P(HeldGuide, LetGoWhileRunning) {
    const HeldRow& row = GetParam();
    const testkit::RowScope scope(row);
    Installation installation;
    installation.files("X.DEU=de X.FRA=fr X.CSY=cs");
    if (row.keyed) {
        installation.key();
        installation.stored("DEU");
    } else {
        installation.guide("");
    }
    std::unique_ptr<testkit::FileHolder> holder;
    const auto hold = [&] {
        holder.reset(
            new testkit::FileHolder(installation.guidePath(), GENERIC_READ | GENERIC_WRITE, 0));
        ASSERT_TRUE(holder->holding())
            << "cannot hold the guide file (error " << holder->error() << ")";
    };

    std::unique_ptr<testkit::DebuggedStart> debugged;
    std::unique_ptr<testkit::Timer> timer;
    std::atomic<int> guidServiceLoads(0);
    std::atomic<bool> loadedWhileHeld(false);
    testkit::checkStarted(
        row.outcome, installation, row.tail,
        [&](const std::string& line) {
            debugged.reset(new testkit::DebuggedStart(installation.program(), line,
                                                      [&](const std::wstring& dll) {
                                                          if (dll != L"ole32.dll")
                                                              return;
                                                          ++guidServiceLoads;
                                                          if (holder->holding())
                                                              loadedWhileHeld = true;
                                                      }));
            timer.reset(new testkit::Timer(row.releaseMs, [&] { holder->release(); }));
            return debugged->started();
        },
        hold);
    timer.reset();
    debugged.reset();
    EXPECT_FALSE(loadedWhileHeld) << "the GUID service was loaded while the guide file was held";
    // The dialog's own controls load ole32 as well.
    if (row.outcome.shown != Outcome::Shown::Dialog) {
        EXPECT_EQ(guidServiceLoads, row.keyed ? 0 : 1)
            << (row.keyed ? "a key was made for a keyed guide file" : "no key was made");
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, HeldGuide, ::testing::ValuesIn(heldRows()), testkit::NameRows());

// Another instance holds the empty guide file, with no sharing, past both of
// the program's shared reads (about 2 s of patience each) and writes its key
// before it lets go, while the program waits to open the file for its
// decision.  That open must keep what the file holds: the key written
// meanwhile stays, and the choice is stored under it.
TEST(HeldGuideKeyedMeanwhile, TheOtherInstancesKeyIsKept) {
    Installation installation;
    installation.files("X.DEU=de X.FRA=fr");
    installation.guide("");
    ASSERT_TRUE(installation.ready()) << installation.problems();
    // The per-user key exists, so that the stored choice's read opens the
    // guide file too: the program's two shared reads then end about 4 s in.
    const std::string placeholder = testkit::freshGuid();
    ASSERT_EQ(
        testkit::setSettingsValue(HKEY_CURRENT_USER, placeholder, REG_SZ, std::string("x", 2)),
        ERROR_SUCCESS);
    testkit::FileHolder holder(installation.guidePath(), GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(holder.holding()) << "cannot hold the guide file (error " << holder.error() << ")";

    const std::string key = testkit::freshGuid();
    constexpr DWORD writeMs = 5000;
    // The start is measured to its last DLL load before the key is written
    // (the start's own; the version library follows the key): later than
    // this, the program's reads may not have given up when it is written.
    constexpr ULONGLONG slowStartMs = 600;
    const ULONGLONG begin = GetTickCount64();
    std::atomic<ULONGLONG> lastLoad(begin);
    std::atomic<bool> writing(false);
    bool written = false;
    testkit::DebuggedStart debugged(installation.program(),
                                    "\"" + installation.program() + "\" /res:fra",
                                    [&](const std::wstring&) {
                                        if (!writing)
                                            lastLoad = GetTickCount64();
                                    });
    testkit::RunResult result;
    {
        testkit::Timer timer(writeMs, [&] {
            writing = true;
            written = holder.write(key);
            holder.release();
        });
        result = testkit::watch(debugged.started(), "held guide, keyed meanwhile", nullptr);
    }
    testkit::deleteSettingsValue(HKEY_CURRENT_USER, placeholder);
    ASSERT_TRUE(written) << "the holder could not write its key";
    ASSERT_LT(lastLoad.load() - begin, slowStartMs)
        << "cannot test: the program took " << lastLoad.load() - begin
        << " ms to start, so its reads may not have given up by " << writeMs << " ms";
    EXPECT_EQ(result.problem, "");
    EXPECT_EQ(result.exitCode, contract::exitSuccess);
    EXPECT_GE(result.elapsedMs, writeMs) << "the program ended before the key was written";
    EXPECT_EQ(installation.readGuide(), key) << "the key written meanwhile was replaced";
    EXPECT_TRUE(testkit::storedExactly(key, "FRA"));
}

// Another reader holds the guide file open for the whole run, sharing reading
// and writing as readers do (or a tool that may also write but shares both):
// readers never block one another, nor such a tool.
struct SharedReadRow {
    testkit::RowName name;
    DWORD access; // the holder's: a reader, or a tool that reads and writes but shares
    bool stored;  // the stored choice DEU; else nothing stored yet
    const char* tail;
    Outcome outcome;
};

const SharedReadRow sharedReadRows[] = {
    {"first_run_res_fra", GENERIC_READ, false, " /res:fra", testkit::stores("FRA")},
    {"first_run_silent_one_choice", GENERIC_READ, false, " /silent /res:csy",
     testkit::stores("CSY")},
    {"stored_dialog", GENERIC_READ, true, "", testkit::dialogSelecting("DEU")},
    {"stored_res_fra", GENERIC_READ, true, " /res:fra", testkit::stores("FRA")},
    {"writer_sharing_first_run", GENERIC_READ | GENERIC_WRITE, false, " /res:fra",
     testkit::stores("FRA")},
    {"writer_sharing_stored_dialog", GENERIC_READ | GENERIC_WRITE, true, "",
     testkit::dialogSelecting("DEU")},
};

class ReadHeldGuide : public ::testing::TestWithParam<SharedReadRow> {};

TEST_P(ReadHeldGuide, ReadersShare) {
    const SharedReadRow& row = GetParam();
    const testkit::RowScope scope(row);
    Installation installation;
    installation.files("X.DEU=de X.FRA=fr X.CSY=cs");
    installation.key();
    if (row.stored)
        installation.stored("DEU");
    // Reading while a reader holds it works for the test as for the program.
    testkit::FileHolder reader(installation.guidePath(), row.access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.holding()) << "cannot open the guide file (error " << reader.error() << ")";
    testkit::checkStarted(row.outcome, installation, row.tail, [&](const std::string& line) {
        return testkit::start(installation.program(), line);
    });
    EXPECT_TRUE(reader.holding());
}

INSTANTIATE_TEST_SUITE_P(Holders, ReadHeldGuide, ::testing::ValuesIn(sharedReadRows),
                         testkit::NameRows());

// Several first runs of one installation at once (an installer's /silent
// while the user starts the program, users of one terminal server): six
// instances started suspended on an empty guide file and let go together,
// with mixed /res:, over several rounds.  Every instance stores its choice
// under the one key that the guide file keeps; none fails.
constexpr int rounds = 12;

const std::vector<std::string> tails = {" /silent /res:deu", " /res:fra",
                                        " /silent /res:csy", " /res:deu",
                                        " /silent /res:fra", " /res:csy"};

TEST(SharedFirstRuns, TogetherOnAnEmptyGuideFile) {
    ASSERT_TRUE(testkit::displayCheck().works) << testkit::displayCheck().why;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(rounds));
        testkit::Installation installation;
        installation.guide("").files("X.DEU=de X.FRA=fr X.CSY=cs");
        ASSERT_TRUE(installation.ready()) << installation.problems();
        const testkit::CrowdTally tally = testkit::runCrowd(installation, tails, 30000);
        EXPECT_EQ(tally.exitedZero, tally.instances) << tally.problems;
        EXPECT_EQ(tally.boxes, 0) << tally.problems;
        EXPECT_EQ(tally.otherWindows + tally.hung + tally.exitedOther, 0) << tally.problems;
        EXPECT_EQ(tally.lostChoices, 0) << "choices stored under a key the guide file lost";
        EXPECT_EQ(tally.keysMade, 1) << "keys that got a choice";
        EXPECT_TRUE(tally.keyWhole) << "guide file: \"" << installation.readGuide() << "\"";
        const std::string stored = testkit::userValue(installation.currentKey()).text();
        EXPECT_TRUE(stored == "DEU" || stored == "FRA" || stored == "CSY")
            << "stored \"" << stored << "\"";
        if (HasFailure())
            break; // one round that went wrong says it all
    }
}

// The key's write cut short, and a guide file that takes writes and never
// gives them back.  A run killed by a file-size limit at any byte of its
// write (Wine: the process dies of SIGXFSZ, as a run killed mid-write does)
// leaves nothing a later run keeps as a key, and the next run writes a whole
// one.  A guide file linked to the zero device is never taken as keyed.
constexpr int killedByFileSizeLimit = 128 + 25; // the shell's status for SIGXFSZ

// A limit on the bytes the run may write.
struct LimitRow {
    testkit::RowName name;
    int limit;
};

// 0: nothing written; 1: the first byte only; 20: half the key; 37: all but
// its last byte.
const LimitRow limitRows[] = {
    {"bytes_0", 0},
    {"bytes_1", 1},
    {"bytes_20", 20},
    {"bytes_37", 37},
};

class CutWrite : public ::testing::TestWithParam<LimitRow> {};

TEST_P(CutWrite, NextRunWritesAWholeKey) {
    const testkit::RowScope scope(GetParam());
    const int limit = GetParam().limit;
    Installation installation;
    installation.guide("").files("X.DEU=de X.FRA=fr");
    ASSERT_TRUE(installation.ready()) << installation.problems();
    const std::string loader = testkit::wineLoader();
    const std::string program = testkit::unixPathOf(installation.program());
    ASSERT_FALSE(loader.empty() || program.empty()) << "the cut needs Wine's loader";

    std::string problem;
    const int status = testkit::runUnixShell(
        "cd \"$(dirname \"$3\")\" && prlimit --fsize=$1 \"$2\" \"$3\" /silent /res:fra",
        {std::to_string(limit), loader, program}, 30000, &problem);
    ASSERT_EQ(problem, "");
    // The limit really cut the write: the run died of it.
    ASSERT_EQ(status, killedByFileSizeLimit)
        << "the run under a limit of " << limit << " bytes was not cut";
    const std::string cut = installation.readGuide();
    EXPECT_LE(cut.size(), static_cast<size_t>(limit));
    EXPECT_EQ(testkit::keyOf(cut), "") << "a cut write left a key: \"" << cut << "\"";

    testkit::checkStarted(
        testkit::storesFresh("DEU"), installation, " /res:deu",
        [&](const std::string& line) { return testkit::start(installation.program(), line); });
    // And the key stays for good.
    const std::string key = installation.readGuide();
    testkit::checkStarted(
        testkit::stores("FRA"), installation, " /res:fra",
        [&](const std::string& line) { return testkit::start(installation.program(), line); });
    EXPECT_EQ(installation.readGuide(), key);
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimits, CutWrite, ::testing::ValuesIn(limitRows),
                         testkit::NameRows());

const testkit::TailRow zeroRows[] = {
    {"zero_device_res_deu", " /res:deu", testkit::box(contract::uniqueKeyFailed)},
    {"zero_device_silent", " /silent", testkit::quietFailure()},
    {"zero_device_dialog", "", testkit::box(contract::uniqueKeyFailed)},
};

class ZeroDeviceGuide : public ::testing::TestWithParam<testkit::TailRow> {};

TEST_P(ZeroDeviceGuide, IsNeverKeyed) {
    const testkit::TailRow& row = GetParam();
    const testkit::RowScope scope(row);
    Installation installation;
    installation.guide("").files("X.DEU=de");
    ASSERT_TRUE(installation.ready()) << installation.problems();
    const std::string guide = testkit::unixPathOf(installation.guidePath());
    ASSERT_FALSE(guide.empty()) << "the link needs Wine";
    std::string problem;
    ASSERT_EQ(testkit::runUnixShell("ln -sf /dev/zero \"$1\"", {guide}, 10000, &problem), 0)
        << problem;
    // The guide file reads as endless zeros: what the run did is read from
    // its windows and exit code, and the link goes before the installation.
    int boxes = 0;
    const testkit::RunResult result =
        testkit::run(installation, "\"{exe}\"" + std::string(row.tail),
                     row.outcome.shown == testkit::Outcome::Shown::Box
                         ? testkit::acceptErrorBox(row.outcome.code, installation.program(), &boxes)
                         : testkit::WindowHandler());
    EXPECT_EQ(boxes, row.outcome.shown == testkit::Outcome::Shown::Box ? 1 : 0);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, row.outcome.exitCode) << "exit code";
    testkit::runUnixShell("rm -f \"$1\"", {guide}, 10000, &problem);
    installation.guide("");
}

INSTANTIATE_TEST_SUITE_P(CommandTails, ZeroDeviceGuide, ::testing::ValuesIn(zeroRows),
                         testkit::NameRows());

} // namespace

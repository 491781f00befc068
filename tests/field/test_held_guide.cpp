// The guide file held by another process (a backup, sync or virus-scan tool,
// another instance) while the program runs: held with no sharing and let go
// after a delay, or held for reading only for the whole run.  A held file
// never changes what a run does: the key stays, the dialog preselects the
// stored pack, /res: stores.  The program runs under the test as its
// debugger, which sees it load ole32, the GUID service: never while the file
// is held (a key is made only on what the free file holds), and, but for the
// dialog's own use of it, never when the file holds a key.
#include "field_check.h"
#include "testkit_holder.h"
#include "testkit_registry.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using testkit::Installation;
using testkit::Outcome;

struct HeldRow {
    testkit::RowName name;
    bool keyed;       // a key and the stored choice DEU; else an empty guide file
    DWORD releaseMs;  // the delay after the start
    std::string tail; // after the quoted program name
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const HeldRow& row) {
    return out << row.name;
}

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
    field::checkStarted(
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

std::ostream& operator<<(std::ostream& out, const SharedReadRow& row) {
    return out << row.name;
}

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
    field::checkStarted(row.outcome, installation, row.tail, [&](const std::string& line) {
        return testkit::start(installation.program(), line);
    });
    EXPECT_TRUE(reader.holding());
}

INSTANTIATE_TEST_SUITE_P(Holders, ReadHeldGuide, ::testing::ValuesIn(sharedReadRows),
                         testkit::NameRows());

} // namespace

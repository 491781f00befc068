// Reading a pack: its version information read patiently and safely.
//
// A pack held by another process (an updater copying packs, a virus scanner)
// while the program lists the packs: held with no sharing for the whole run,
// or let go a moment after the program's first step.  A pack let go in time
// is read; one held throughout is not listed, but it is there: /silent's
// single-pack fallback does not take the other pack for it, /silent with
// "deflanguage" and /res: naming it store its extension, and the dialog
// preselects nothing when it is the stored one.  These change "deflanguage",
// so the suites run alone.
//
// Damaged packs (a bad download, a disk error): copies of the German fixture
// pack with random bytes or words in its resources, random bytes in its
// headers, or cut short, beside a good French pack.  Whatever the damage,
// the run goes on: /res:fra stores FRA, exit 0, no window.  Each mutation is
// made from its seed alone, so a failure names the seed that shows it.
//
// Packs with one structure changed, each alone in its installation: listed
// where the platform reads them, as the pack check's own table states.
#include "testkit_cases.h"
#include "testkit_drive.h"
#include "testkit_pe.h"
#include "testkit_started.h"

#include "contract.h"
#include "pack_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdint.h>
#include <string.h>

namespace {

using testkit::Installation;
using testkit::operator<<;
using testkit::Outcome;

// comctl32 loads uxtheme.dll inside InitCommonControlsEx, the program's
// first step: the moment the program runs its own sequence.
const std::wstring firstStepDll = L"uxtheme.dll";
// The hold ends this long after the first step.  The packs are listed a few
// milliseconds after it, so the program meets the hold; a correct program
// then waits for it, far inside its patience of about two seconds.
constexpr DWORD letGoMs = 200;

struct HeldPackRow {
    testkit::RowName name;
    const char* files;       // the layout, after a fresh key
    const char* stored;      // the stored choice; empty for none
    const char* deflanguage; // the machine's default; null for none
    const char* held;        // the files held, blank-separated
    const char* tail;        // after the quoted program name
    Outcome outcome;
};

constexpr const char* twoPacks = "X.DEU=de X.FRA=fr";
constexpr const char* threePacks = "X.DEU=de X.FRA=fr X.CSY=cs";

// Held for the whole run: X.DEU cannot be read at all.
const HeldPackRow wholeRunRows[] = {
    // One pack listed, one held: not the single-pack case; as with two packs,
    // the dialog, where the stored pack is the held one.
    {"silent", twoPacks, "DEU", nullptr, "X.DEU", " /silent", testkit::dialogSelectingNothing()},
    {"silent_nothing_stored", twoPacks, "", nullptr, "X.DEU", " /silent",
     testkit::dialogSelectingFirst()},
    {"silent_default_held", twoPacks, "DEU", "DEU", "X.DEU", " /silent", testkit::stores("DEU")},
    {"silent_default_held_other_stored", twoPacks, "FRA", "deu", "X.DEU", " /silent",
     testkit::stores("DEU")},
    {"silent_default_listed", twoPacks, "DEU", "FRA", "X.DEU", " /silent", testkit::stores("FRA")},
    {"silent_default_missing", twoPacks, "DEU", "ITA", "X.DEU", " /silent",
     testkit::dialogSelectingNothing()},
    {"res_held", twoPacks, "DEU", nullptr, "X.DEU", " /res:deu", testkit::stores("DEU")},
    {"res_held_nothing_stored", twoPacks, "", nullptr, "X.DEU", " /res:deu",
     testkit::stores("DEU")},
    {"silent_res_held", twoPacks, "FRA", nullptr, "X.DEU", " /silent /res:deu",
     testkit::stores("DEU")},
    {"res_listed", twoPacks, "DEU", nullptr, "X.DEU", " /res:fra", testkit::stores("FRA")},
    {"dialog", twoPacks, "DEU", nullptr, "X.DEU", "", testkit::dialogSelectingNothing()},
    {"dialog_other_held", threePacks, "DEU", nullptr, "X.CSY", "", testkit::dialogSelecting("DEU")},
    {"dialog_nothing_stored", threePacks, "", nullptr, "X.DEU", "",
     testkit::dialogSelectingFirst()},
    // The only file of the stem held: nothing can be listed, but it can be
    // asked for by name.
    {"only_pack_held", "X.DEU=de", "DEU", nullptr, "X.DEU", " /silent", testkit::box(5)},
    {"only_pack_held_dialog", "X.DEU=de", "DEU", nullptr, "X.DEU", "", testkit::box(5)},
    {"only_pack_held_res", "X.DEU=de", "FRA", nullptr, "X.DEU", " /res:deu",
     testkit::stores("DEU")},
    {"only_pack_held_silent_default", "X.DEU=de", "", "DEU", "X.DEU", " /silent",
     testkit::stores("DEU")},
    // Twenty held files share one patience: the run does not wait twenty times.
    {"twenty_held_one_budget",
     "X.FRA=fr X.P00=de X.P01=de X.P02=de X.P03=de X.P04=de X.P05=de X.P06=de X.P07=de X.P08=de "
     "X.P09=de X.P10=de X.P11=de X.P12=de X.P13=de X.P14=de X.P15=de X.P16=de X.P17=de X.P18=de "
     "X.P19=de",
     "DEU", nullptr,
     "X.P00 X.P01 X.P02 X.P03 X.P04 X.P05 X.P06 X.P07 X.P08 X.P09 X.P10 X.P11 X.P12 X.P13 X.P14 "
     "X.P15 X.P16 X.P17 X.P18 X.P19",
     " /res:fra", testkit::stores("FRA").within(8000)},
};

// Let go a moment after the first step: every outcome is that of a run
// where nothing is held.
const HeldPackRow letGoRows[] = {
    {"silent", twoPacks, "DEU", nullptr, "X.DEU", " /silent", testkit::dialogSelecting("DEU")},
    {"silent_default_held", twoPacks, "FRA", "DEU", "X.DEU", " /silent", testkit::stores("DEU")},
    {"res_held", twoPacks, "FRA", nullptr, "X.DEU", " /res:deu", testkit::stores("DEU")},
    {"silent_res_held", twoPacks, "FRA", nullptr, "X.DEU", " /silent /res:deu",
     testkit::stores("DEU")},
    {"dialog", twoPacks, "DEU", nullptr, "X.DEU", "", testkit::dialogSelecting("DEU")},
    {"dialog_three", threePacks, "CSY", nullptr, "X.CSY", "", testkit::dialogSelecting("CSY")},
};

// How another process holds a pack.
struct Hold {
    DWORD access;
    DWORD share;
    DWORD flags;
};

// An updater copying the pack: no sharing.
constexpr Hold noSharing = {GENERIC_READ | GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL};

// The files of `names` held so, all let go together.
class Holders {
  public:
    Holders(const Installation& installation, const char* names, const Hold& hold = noSharing) {
        std::istringstream words(names);
        std::string name;
        while (words >> name) {
            holders_.emplace_back(new testkit::FileHolder(installation.path(name), hold.access,
                                                          hold.share, hold.flags));
            if (!holders_.back()->holding())
                problem_ += "cannot hold " + name + " (error " +
                            std::to_string(holders_.back()->error()) + ")\n";
        }
    }
    const std::string& problem() const { return problem_; }
    void release() {
        for (auto& holder : holders_)
            holder->release();
    }

  private:
    std::vector<std::unique_ptr<testkit::FileHolder>> holders_;
    std::string problem_;
};

void layOut(Installation& installation, const HeldPackRow& row, testkit::MachineValue& value) {
    installation.key();
    installation.files(row.files);
    if (row.stored[0] != '\0')
        installation.stored(row.stored);
    if (row.deflanguage != nullptr)
        ASSERT_EQ(value.set(row.deflanguage), ERROR_SUCCESS) << "cannot set deflanguage";
    else
        value.remove();
}

class SharedHeldPack : public ::testing::TestWithParam<HeldPackRow> {};

TEST_P(SharedHeldPack, HeldWholeRun) {
    const HeldPackRow& row = GetParam();
    const testkit::RowScope scope(row);
    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    Installation installation;
    layOut(installation, row, deflanguage);
    std::unique_ptr<Holders> holders;
    testkit::checkStarted(
        row.outcome, installation, row.tail, testkit::plainStart(installation),
        [&] {
            holders.reset(new Holders(installation, row.held));
            ASSERT_EQ(holders->problem(), "");
        },
        [&] { holders->release(); });
}

INSTANTIATE_TEST_SUITE_P(WholeRun, SharedHeldPack, ::testing::ValuesIn(wholeRunRows),
                         testkit::NameRows());

// Held otherwise for the whole run, X.DEU of two packs with DEU stored: as
// held as a pack that shares nothing.
struct HoldRow {
    testkit::RowName name;
    Hold hold;
    const char* tail;
    Outcome outcome;
};

// An updater writing the pack in place lets readers in: what they would read
// is half old, half new.
constexpr Hold writingSharedForReading = {GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL};
// An updater replacing the pack opens it to be deleted when it lets go.
constexpr Hold toBeDeleted = {GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              FILE_FLAG_DELETE_ON_CLOSE};

const HoldRow holdRows[] = {
    {"writer_sharing_reading", writingSharedForReading, " /silent",
     testkit::dialogSelectingNothing()},
    {"writer_sharing_reading_res", writingSharedForReading, " /res:deu", testkit::stores("DEU")},
    {"delete_on_close", toBeDeleted, " /silent", testkit::dialogSelectingNothing()},
    {"delete_on_close_res", toBeDeleted, " /res:deu", testkit::stores("DEU")},
};

class SharedOtherHold : public ::testing::TestWithParam<HoldRow> {};

TEST_P(SharedOtherHold, HeldWholeRun) {
    const HoldRow& row = GetParam();
    const testkit::RowScope scope(row);
    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    deflanguage.remove();
    Installation installation;
    installation.key();
    installation.files(twoPacks);
    installation.stored("DEU");
    std::unique_ptr<Holders> holders;
    testkit::checkStarted(
        row.outcome, installation, row.tail, testkit::plainStart(installation),
        [&] {
            holders.reset(new Holders(installation, "X.DEU", row.hold));
            ASSERT_EQ(holders->problem(), "");
        },
        [&] { holders->release(); });
}

INSTANTIATE_TEST_SUITE_P(Holds, SharedOtherHold, ::testing::ValuesIn(holdRows),
                         testkit::NameRows());

// The time from the program's first step to its end in a plain /res: run of
// the same layout with nothing held; 0 when the step was not seen.
ULONGLONG plainRunMs(const HeldPackRow& row, std::string* problem) {
    Installation installation;
    installation.key();
    installation.files(row.files);
    if (!installation.ready()) {
        *problem = installation.problems();
        return 0;
    }
    std::mutex lock;
    ULONGLONG stepAt = 0;
    const std::string line = "\"" + installation.program() + "\" /res:fra";
    testkit::DebuggedStart debugged(installation.program(), line, [&](const std::wstring& dll) {
        const std::lock_guard<std::mutex> guard(lock);
        if (dll == firstStepDll && stepAt == 0)
            stepAt = GetTickCount64();
    });
    const testkit::RunResult result = testkit::watch(debugged.started(), line, nullptr);
    const ULONGLONG endAt = GetTickCount64();
    const std::lock_guard<std::mutex> guard(lock);
    if (!result.exited || result.exitCode != 0 || stepAt == 0) {
        *problem = "the plain run did not end as it should: " + result.problem;
        return 0;
    }
    return endAt - stepAt;
}

// The program started under this process as its debugger; once it takes
// its first step, each step's action runs that many milliseconds later, on a
// timer of its own.
struct TimedStep {
    DWORD afterMs;
    std::function<void()> action;
};

class StepsAfterFirstStep {
  public:
    StepsAfterFirstStep(const Installation& installation, std::vector<TimedStep> steps)
        : installation_(installation), steps_(std::move(steps)) {}
    ~StepsAfterFirstStep() { stop(); }

    testkit::Started start(const std::string& line) {
        debugged_.reset(new testkit::DebuggedStart(
            installation_.program(), line, [this](const std::wstring& dll) {
                const std::lock_guard<std::mutex> guard(lock_);
                if (dll != firstStepDll || sawStep_)
                    return;
                sawStep_ = true;
                for (const TimedStep& step : steps_)
                    timers_.emplace_back(new testkit::Timer(step.afterMs, step.action));
            }));
        return debugged_->started();
    }
    bool sawStep() {
        const std::lock_guard<std::mutex> guard(lock_);
        return sawStep_;
    }
    // Cancels the steps not yet taken and lets the program go.
    void stop() {
        timers_.clear();
        debugged_.reset();
    }

  private:
    const Installation& installation_;
    std::vector<TimedStep> steps_;
    std::mutex lock_;
    bool sawStep_ = false;
    std::vector<std::unique_ptr<testkit::Timer>> timers_;
    std::unique_ptr<testkit::DebuggedStart> debugged_;
};

// A machine on which a whole plain run takes longer than the hold lasts
// cannot show whether the program waits for a pack let go.
void requireQuickPlainRun(const HeldPackRow& row) {
    std::string problem;
    const ULONGLONG plainMs = plainRunMs(row, &problem);
    ASSERT_NE(plainMs, 0u) << "could not test: " << problem;
    ASSERT_LT(plainMs, letGoMs) << "could not test: a plain run takes " << plainMs
                                << " ms from its first step to its end, longer than the hold";
}

class SharedLetGoPack : public ::testing::TestWithParam<HeldPackRow> {};

TEST_P(SharedLetGoPack, LetGoWhileListing) {
    const HeldPackRow& row = GetParam();
    const testkit::RowScope scope(row);
    ASSERT_NO_FATAL_FAILURE(requireQuickPlainRun(row));

    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    Installation installation;
    layOut(installation, row, deflanguage);
    std::unique_ptr<Holders> holders;
    std::mutex lock;
    bool letGo = false;
    StepsAfterFirstStep steps(installation, {{letGoMs, [&] {
                                                  holders->release();
                                                  const std::lock_guard<std::mutex> guard(lock);
                                                  letGo = true;
                                              }}});
    testkit::checkStarted(
        row.outcome, installation, row.tail,
        [&](const std::string& line) { return steps.start(line); },
        [&] {
            holders.reset(new Holders(installation, row.held));
            ASSERT_EQ(holders->problem(), "");
        },
        [&] {
            const std::lock_guard<std::mutex> guard(lock);
            // The run ended before the hold did: it never waited for the pack.
            EXPECT_TRUE(letGo) << "the run ended before the pack was let go";
        });
    EXPECT_TRUE(steps.sawStep()) << "could not test: the program's first step (uxtheme.dll "
                                    "loading) was never seen";
    steps.stop();
}

INSTANTIATE_TEST_SUITE_P(LetGo, SharedLetGoPack, ::testing::ValuesIn(letGoRows),
                         testkit::NameRows());

// Let go late in the patience and taken again half a second later, as by an
// updater that copies the packs one after another.  A program that waits a
// little at a time finds the pack free in between and reads it; one whose
// waits keep doubling sleeps through the gap (waking about 1 s and 2 s after
// its first try) and finds it held again.  Two packs, DEU stored and held:
// read, the dialog preselects it; held throughout, nothing.
constexpr DWORD lateLetGoMs = 1250;
constexpr DWORD takenAgainMs = 1750;

TEST(SharedLetGoPack, LateInThePatience) {
    const HeldPackRow row = {
        "late", twoPacks, "DEU", nullptr, "X.DEU", "", testkit::dialogSelecting("DEU")};
    ASSERT_NO_FATAL_FAILURE(requireQuickPlainRun(row));

    testkit::MachineValue deflanguage(contract::defaultLanguageValue);
    Installation installation;
    layOut(installation, row, deflanguage);
    std::unique_ptr<Holders> holders;
    std::unique_ptr<Holders> again;
    StepsAfterFirstStep steps(
        installation, {{lateLetGoMs, [&] { holders->release(); }},
                       // Fails while the program has the pack open: it read it then.
                       {takenAgainMs, [&] { again.reset(new Holders(installation, row.held)); }}});
    testkit::checkStarted(
        row.outcome, installation, row.tail,
        [&](const std::string& line) { return steps.start(line); },
        [&] {
            holders.reset(new Holders(installation, row.held));
            ASSERT_EQ(holders->problem(), "");
        },
        [&] {
            steps.stop();
            again.reset();
        });
    EXPECT_TRUE(steps.sawStep()) << "could not test: the program's first step (uxtheme.dll "
                                    "loading) was never seen";
}

// Where the section named `name` of the PE file `file` (32- or 64-bit: the
// section table is found the same way) has its bytes.
bool sectionBytes(const std::string& file, const char* name, size_t* offset, size_t* size) {
    const testkit::PeImage image = testkit::parsePeImage(file);
    for (const IMAGE_SECTION_HEADER& section : image.sections) {
        if (strncmp(reinterpret_cast<const char*>(section.Name), name, 8) == 0) {
            *offset = section.PointerToRawData;
            *size = section.SizeOfRawData;
            return *offset + *size <= file.size();
        }
    }
    return false;
}

// A small generator whose sequence is fixed by its seed (splitmix64).
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t limit) { return static_cast<size_t>(next() % limit); }

  private:
    uint64_t state_;
};

enum class Damage { Bytes, Words, Headers, Cut };

const char* damageName(Damage damage) {
    switch (damage) {
    case Damage::Bytes:
        return "bytes";
    case Damage::Words:
        return "words";
    case Damage::Headers:
        return "headers";
    case Damage::Cut:
        return "cut";
    }
    return "?";
}

// Values that offsets and lengths meet at their edges.
const uint32_t edgeWords[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000, 0x1000};

std::string damaged(const std::string& pack, Damage damage, uint64_t seed) {
    Random random(seed * 4 + static_cast<uint64_t>(damage));
    std::string bytes = pack;
    size_t offset = 0;
    size_t size = 0;
    if (!sectionBytes(pack, ".rsrc", &offset, &size) || size < 8)
        return std::string();
    switch (damage) {
    case Damage::Bytes:
        for (size_t n = 1 + random.below(4); n > 0; --n)
            bytes[offset + random.below(size)] = static_cast<char>(random.next());
        break;
    case Damage::Words:
        for (size_t n = 1 + random.below(3); n > 0; --n) {
            const size_t at = offset + random.below(size / 4) * 4;
            uint32_t word = random.below(2) == 0
                                ? edgeWords[random.below(sizeof edgeWords / sizeof edgeWords[0])]
                                : static_cast<uint32_t>(random.next());
            memcpy(&bytes[at], &word, sizeof word);
        }
        break;
    case Damage::Headers:
        for (size_t n = 1 + random.below(3); n > 0; --n)
            bytes[random.below(offset)] = static_cast<char>(random.next());
        break;
    case Damage::Cut:
        bytes.resize(random.below(pack.size()));
        break;
    }
    return bytes;
}

struct DamageRow {
    testkit::RowName name;
    Damage damage;
    uint64_t firstSeed;
};

constexpr uint64_t seedsPerRow = 30;

std::vector<DamageRow> damageRows() {
    const struct {
        Damage damage;
        int rows;
    } kinds[] = {{Damage::Bytes, 20}, {Damage::Words, 10}, {Damage::Headers, 4}, {Damage::Cut, 4}};
    std::vector<DamageRow> rows;
    for (const auto& kind : kinds) {
        for (int i = 0; i < kind.rows; ++i) {
            const uint64_t first = static_cast<uint64_t>(i) * seedsPerRow;
            rows.push_back({std::string(damageName(kind.damage)) + "_seeds_" +
                                std::to_string(first) + "_to_" +
                                std::to_string(first + seedsPerRow - 1),
                            kind.damage, first});
        }
    }
    return rows;
}

class CorruptPack : public ::testing::TestWithParam<DamageRow> {};

TEST_P(CorruptPack, DropsOnlyItself) {
    const DamageRow& row = GetParam();
    const testkit::RowScope scope(row);
    const std::string pack = testkit::readFile(testkit::fixturePath("de"));
    ASSERT_FALSE(pack.empty()) << "cannot read the fixture " << testkit::fixturePath("de");
    Installation installation;
    installation.key();
    installation.files("X.FRA=fr");
    for (uint64_t seed = row.firstSeed; seed < row.firstSeed + seedsPerRow; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (" + damageName(row.damage) + ")");
        const std::string bytes = damaged(pack, row.damage, seed);
        ASSERT_TRUE(row.damage == Damage::Cut || bytes.size() == pack.size())
            << "the fixture has no resource section";
        installation.file("X.DEU", bytes);
        installation.stored("DEU");
        testkit::checkStarted(testkit::stores("FRA"), installation, " /res:fra",
                              testkit::plainStart(installation));
        if (HasFailure())
            break; // the first seed that shows it is enough
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, CorruptPack, ::testing::ValuesIn(damageRows()),
                         testkit::NameRows());

// The fixture packs with one structure changed (pack_edits.h), each as an
// installation's only pack: /silent stores the one the platform reads, and
// shows the code 5 box for one it does not list.
class OddPackAlone : public ::testing::TestWithParam<packedit::OddPack> {};

TEST_P(OddPackAlone, ListedAsThePlatformReadsIt) {
    const packedit::OddPack& row = GetParam();
    const testkit::RowScope scope(row);
    const std::string bytes = packedit::packOf(row);
    ASSERT_FALSE(bytes.empty()) << "cannot make the pack from the fixture " << row.fixture;
    Installation installation;
    installation.key();
    installation.file("X.DEU", bytes);
    testkit::checkStarted(row.listed ? testkit::stores("DEU") : testkit::box(5), installation,
                          " /silent", testkit::plainStart(installation));
}

INSTANTIATE_TEST_SUITE_P(Packs, OddPackAlone, ::testing::ValuesIn(packedit::oddPacks),
                         testkit::NameRows());

} // namespace

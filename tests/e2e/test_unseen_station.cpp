// Runs that nobody can see: the program started on a window station of the
// test's own, which is not visible, as a service's, session 0's or the
// system account's install-time run is.  A box or the dialog there would
// wait for ever, so every run that shows one on the user's desktop ends at
// once with -1 and stores nothing; a run that needs no window stores as
// anywhere.  The error reporter itself, started there through a probe, shows
// no box for any code.  Suites named Shared... make the vendor key volatile
// and run alone.
#include "testkit_cases.h"
#include "testkit_started.h"

#include "contract.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testkit::operator<<;

using testkit::Case;
using testkit::Installation;
using testkit::keyed;
using testkit::quietFailure;
using testkit::stores;
using testkit::unkeyed;

struct StationTraits {
    using Type = HWINSTA;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { CloseWindowStation(value); }
};
struct DesktopTraits {
    using Type = HDESK;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { CloseDesktop(value); }
};

// A window station of this process's own with a desktop "Default" on it.
// CreateWindowStationW gives a station without WSF_VISIBLE: what the program
// shows there, nobody sees or answers.
class UnseenStation {
  public:
    UnseenStation() {
        static int made = 0;
        const std::wstring name =
            L"lngunseen" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++made);
        station_.reset(CreateWindowStationW(name.c_str(), 0, GENERIC_ALL, nullptr));
        if (!station_.valid()) {
            problem_ = "cannot create a window station: " + testkit::describeError(GetLastError());
            return;
        }
        USEROBJECTFLAGS flags = {};
        DWORD needed = 0;
        if (!GetUserObjectInformationW(station_.get(), UOI_FLAGS, &flags, sizeof flags, &needed) ||
            (flags.dwFlags & WSF_VISIBLE) != 0) {
            problem_ = "the station made for the test is visible, or its flags cannot be read";
            return;
        }
        // A desktop is made on the process's own station: switch there a moment.
        HWINSTA own = GetProcessWindowStation();
        if (!SetProcessWindowStation(station_.get())) {
            problem_ = "cannot switch to the station: " + testkit::describeError(GetLastError());
            return;
        }
        desktop_.reset(CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
        const DWORD error = GetLastError();
        SetProcessWindowStation(own);
        if (!desktop_.valid())
            problem_ = "cannot create the station's desktop: " + testkit::describeError(error);
        desktop_name_ = testkit::narrow(name) + "\\Default";
    }

    const std::string& problem() const { return problem_; }
    testkit::Desktop desktop() const { return {desktop_name_, desktop_.get()}; }

  private:
    LngHandle<StationTraits> station_;
    LngHandle<DesktopTraits> desktop_;
    std::string desktop_name_;
    std::string problem_;
};

// A start on the station: every window the program makes there is seen, and
// any window fails the row.
testkit::Starter startUnseen(const Installation& installation, const UnseenStation& station) {
    return [&installation, &station](const std::string& line) {
        const testkit::Desktop desktop = station.desktop();
        return testkit::start(installation.program(), line, installation.workingFolder(), 0,
                              nullptr, &desktop);
    };
}

// No window, exit -1, nothing stored, and soon: a box or the dialog would
// keep the run waiting until the harness ends it.
testkit::Outcome endsUnseen(std::source_location at = std::source_location::current()) {
    return quietFailure(at).within(10000);
}

void checkUnseen(const Case& row) {
    const testkit::RowScope scope(row);
    UnseenStation station;
    ASSERT_EQ(station.problem(), "");
    Installation installation;
    row.setup(installation);
    testkit::checkStarted(row.outcome, installation, row.line, startUnseen(installation, station));
}

const char twoPacks[] = "X.DEU=de X.CSY=cs";

std::function<void(Installation&)> storedBefore(const char* files, const char* stored) {
    return [files, stored](Installation& installation) {
        installation.key();
        installation.files(files).stored(stored);
    };
}

// Each row's name says what the same run shows on the user's desktop.
const Case unseenRuns[] = {
    {"box_3_no_guide", unkeyed("X.DEU=de"), "", endsUnseen()},
    {"box_5_no_pack", keyed("X.TXT=text"), "", endsUnseen()},
    {"box_5_no_pack_silent", keyed("X.TXT=text"), " /silent", endsUnseen()},
    {"dialog_no_options", keyed(twoPacks), "", endsUnseen()},
    {"dialog_over_stored_choice", storedBefore(twoPacks, "CSY"), "", endsUnseen()},
    {"dialog_silent_two_packs", keyed(twoPacks), " /silent", endsUnseen()},
    {"dialog_res_unmatched", keyed(twoPacks), " /res:xyz", endsUnseen()},
    // What needs no window is done there as anywhere.
    {"stores_res_deu", keyed(twoPacks), " /res:deu", stores("DEU")},
    {"stores_silent_one_pack", keyed("X.FRA=fr"), " /silent", stores("FRA")},
    {"quiet_no_guide_silent", unkeyed("X.DEU=de"), " /silent", quietFailure()},
};

class UnseenStationRun : public ::testing::TestWithParam<Case> {};

TEST_P(UnseenStationRun, ShowsNothing) {
    checkUnseen(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Run, UnseenStationRun, ::testing::ValuesIn(unseenRuns),
                         testkit::NameRows());

// The vendor key made volatile: every store fails.
const Case failedStores[] = {
    {"box_6_silent_one_pack", keyed("X.DEU=de"), " /silent", endsUnseen()},
    // The automatic store fails, and the dialog would come next.
    {"dialog_after_failed_res", keyed(twoPacks), " /res:deu", endsUnseen()},
};

class SharedUnseenFailedStore : public ::testing::TestWithParam<Case> {};

TEST_P(SharedUnseenFailedStore, ShowsNothing) {
    testkit::VolatileVendorKey volatileKey;
    ASSERT_TRUE(volatileKey.ok()) << "cannot make the vendor key volatile";
    checkUnseen(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StoreFails, SharedUnseenFailedStore, ::testing::ValuesIn(failedStores),
                         testkit::NameRows());

// The error reporter for one code, through report_error_probe.exe beside
// this test: on the user's desktop its box comes up (answered with OK); on
// the station the probe ends at once with nothing shown.
struct ReporterRow {
    testkit::RowName name;
    int code;
};

const ReporterRow reporterRows[] = {
    {"guide_file_not_found", contract::guideFileNotFound},
    {"unique_key_failed", contract::uniqueKeyFailed},
    {"enumeration_failed", contract::enumerationFailed},
    {"no_pack_installed", contract::noPackInstalled},
    {"write_extension_failed", contract::writeExtensionFailed},
    {"code_2", 2},
    {"code_10", 10},
    {"code_0", 0},
    {"code_11", 11},
};

class UnseenReporter : public ::testing::TestWithParam<ReporterRow> {};

TEST_P(UnseenReporter, ShowsNoBox) {
    const ReporterRow& row = GetParam();
    const testkit::RowScope scope(row);
    ASSERT_TRUE(testkit::displayCheck().works) << testkit::displayCheck().why;
    const std::string probe = testkit::testExeFolder() + "report_error_probe.exe";
    const std::string line = "\"" + probe + "\" " + std::to_string(row.code);

    int boxes = 0;
    const testkit::RunResult seen =
        testkit::run(probe, line, [&](const testkit::SeenWindow& window) {
            if (window.kind != testkit::WindowKind::ErrorBox || boxes++ > 0)
                return false;
            return testkit::pressButton(window.window, contract::okButtonId);
        });
    EXPECT_EQ(seen.problem, "");
    EXPECT_EQ(boxes, 1) << "the probe showed no box on the user's desktop";

    UnseenStation station;
    ASSERT_EQ(station.problem(), "");
    const testkit::Desktop desktop = station.desktop();
    const testkit::RunResult unseen =
        testkit::watch(testkit::start(probe, line, testkit::folderOf(probe), 0, nullptr, &desktop),
                       line, nullptr, 10000);
    EXPECT_EQ(unseen.problem, "");
    EXPECT_TRUE(unseen.exited);
    EXPECT_EQ(unseen.exitCode, 0u) << "the probe did not return from the reporter";
}

INSTANTIATE_TEST_SUITE_P(Code, UnseenReporter, ::testing::ValuesIn(reporterRows),
                         testkit::NameRows());

} // namespace

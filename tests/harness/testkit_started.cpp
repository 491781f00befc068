/*
 * Starts the program through the caller's starter, lets one check object answer its windows while
 * it runs, then has that object judge the end.
 */
#include "testkit_started.h"

namespace testkit {

Starter plainStart(const Installation& installation) {
    // Captured by reference: the installation must outlive the returned starter.
    return [&installation](const std::string& line) { return start(installation.program(), line); };
}

void checkStarted(const Outcome& outcome, Installation& installation, const std::string& tail,
                  const Starter& starter, const std::function<void()>& hold,
                  const std::function<void()>& lift) {
    ASSERT_TRUE(installation.ready()) << installation.problems();
    ASSERT_TRUE(displayCheck().works) << displayCheck().why;
    OutcomeCheck check(outcome, installation);
    const std::string line = "\"" + installation.program() + "\"" + tail;
    if (hold)
        hold();
    const RunResult result =
        watch(starter(line), line, [&](const SeenWindow& seen) { return check.onWindow(seen); });
    // From here to the end of `lift` nothing asserts, since a failed ASSERT_TRUE returns and would
    // leave the fault in place.
    installation.release();
    if (lift)
        lift();
    ASSERT_TRUE(result.started) << result.problem;
    EXPECT_EQ(result.problem, "");
    check.checkEnd(result);
}

} // namespace testkit

#include "drive_crowd.h"

#include "drive_program.h"
#include "drive_files.h"
#include "drive_holder.h"
#include "drive_process.h"
#include "drive_registry.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace drive {

std::vector<std::string> userValueNames() {
    return settingsValueNames(HKEY_CURRENT_USER);
}

CrowdTally runCrowd(const Installation& installation, const std::vector<std::string>& tails,
                    DWORD timeoutMs, const std::function<void()>& resumed) {
    CrowdTally tally;
    tally.instances = static_cast<int>(tails.size());
    const std::vector<std::string> namesBefore = userValueNames();
    const std::set<std::string> before(namesBefore.begin(), namesBefore.end());

    std::vector<std::string> lines;
    for (const std::string& tail : tails)
        lines.push_back("\"" + installation.program() + "\"" + tail);
    std::vector<Started> started = startTogether(installation.program(), lines);
    if (resumed)
        resumed();

    std::mutex lock;
    std::vector<std::thread> watchers;
    for (size_t i = 0; i < started.size(); ++i) {
        watchers.emplace_back([&, i] {
            int boxes = 0;
            int others = 0;
            const RunResult result = watch(
                std::move(started[i]), lines[i],
                [&](const SeenWindow& seen) {
                    if (seen.kind != WindowKind::ErrorBox) {
                        ++others;
                        return false;
                    }
                    ++boxes;
                    pressButton(seen.window, program::okButtonId);
                    return true;
                },
                timeoutMs);
            const std::lock_guard<std::mutex> guard(lock);
            tally.boxes += boxes;
            tally.otherWindows += others;
            if (!result.started)
                ++tally.exitedOther;
            else if (!result.exited && others == 0)
                ++tally.hung;
            else if (result.exitCode == program::exitSuccess)
                ++tally.exitedZero;
            else if (result.exitCode == program::exitFailure)
                ++tally.exitedFailure;
            else
                ++tally.exitedOther;
            if (!result.problem.empty() || boxes > 0 || result.exitCode != program::exitSuccess) {
                char code[32];
                snprintf(code, sizeof code, "exit code 0x%lX", result.exitCode);
                std::string what = code;
                if (!result.problem.empty())
                    what += "; " + result.problem;
                for (const SeenWindow& seen : result.windows)
                    what += (what.empty() ? "" : "; ") + describe(seen);
                tally.problems += "instance " + std::to_string(i + 1) + ": " + what + "\n";
            }
        });
    }
    for (std::thread& watcher : watchers)
        watcher.join();

    const std::string guide = installation.readGuide();
    tally.keyWhole = isRegistryGuid(guide);
    const std::string finalKey = keyOf(guide);
    const bool finalStored = !finalKey.empty() && userValue(finalKey).exists;
    for (const std::string& name : userValueNames()) {
        if (before.count(name) != 0)
            continue;
        ++tally.keysMade;
        if (name != finalKey)
            ++tally.lostChoices;
        // The round's values go with it, the final key's with the installation.
        if (name != finalKey)
            deleteSettingsValue(HKEY_CURRENT_USER, name);
    }
    if (tally.exitedZero > 0 && !finalStored)
        ++tally.lostChoices;
    return tally;
}

} // namespace drive

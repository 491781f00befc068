#include "e2e_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace e2e {

void addFiles(lng::Installation& installation, const std::string& files) {
    std::istringstream words(files);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string kind = equals == std::string::npos ? "text" : word.substr(equals + 1);
        if (kind == "text")
            installation.writeFile(name, "not a language pack\r\n");
        else if (kind == "folder")
            installation.makeFolder(name);
        else
            installation.copyFixture(kind, name);
    }
}

std::vector<std::string> sortedNames(const std::vector<WORD>& languages) {
    std::vector<std::string> names;
    for (WORD language : languages)
        names.push_back(lng::languageName(language));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

void expectDialogThenOk(const lng::Installation& installation, const std::string& key,
                        const std::string& commandLine, const char* storedBefore) {
    const std::string before = storedBefore != nullptr ? storedBefore : "(none)";
    const lng::RunResult result =
        lng::run(installation, commandLine, lng::acceptDialogWithOk([&](HWND) {
                     EXPECT_EQ(lng::storedValue(key), before) << "stored before the dialog";
                 }));
    ASSERT_EQ(result.windows.size(), 1u) << commandLine;
    EXPECT_EQ(result.windows[0].kind, lng::WindowKind::Dialog) << commandLine;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u) << commandLine;
}

void expectFailedStoreThenRetry(const lng::Installation& installation, const std::string& key,
                                const std::string& commandLine, const StoreFault& fault,
                                const std::string& expected) {
    HWND dialog = nullptr;
    int boxes = 0;
    const lng::RunResult result =
        lng::run(installation, commandLine, [&](const lng::SeenWindow& seen) {
            if (seen.kind == lng::WindowKind::Dialog && dialog == nullptr) {
                dialog = seen.window;
                fault.apply();
                lng::pressButton(dialog, IDOK);
                return true;
            }
            if (seen.kind != lng::WindowKind::ErrorBox || dialog == nullptr || boxes++ > 0)
                return false;
            lng::expectErrorBox(lng::readErrorBox(seen.window), lng::writeExtensionFailed,
                                installation.program());
            EXPECT_TRUE(lng::isShown(dialog)) << "the dialog closed with the box";
            lng::pressButton(seen.window, IDOK);
            EXPECT_TRUE(lng::waitFor([&] { return !lng::isShown(seen.window); }));
            EXPECT_TRUE(lng::isShown(dialog)) << "the dialog closed with the box";
            EXPECT_EQ(lng::storedValue(key), "(none)");
            fault.lift();
            lng::pressButton(dialog, IDOK);
            return true;
        });
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(lng::storedValue(key), expected);
}

} // namespace e2e

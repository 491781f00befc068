#include "e2e_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace e2e {

const char uniqueKeyFailed[] = "Error when generating unique registry key!";
const char noPackInstalled[] = "No language pack instaled!";
const char writeExtensionFailed[] = "Error when writing extension to registry!";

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

void expectErrorBox(const lng::ErrorBoxView& box, const std::string& message,
                    const std::string& program) {
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, lng::expectedErrorText(message, program));
    EXPECT_GE(box.redPixels, lng::errorIconMinRedPixels) << "no error icon on the screen";
    EXPECT_TRUE(box.hasOk);
}

std::string storedValue(const std::string& key) {
    std::string value;
    return lng::readUserValue(key, &value) ? value : "(none)";
}

void expectDialogThenOk(const lng::Installation& installation, const std::string& key,
                        const std::string& commandLine, const char* storedBefore) {
    const std::string before = storedBefore != nullptr ? storedBefore : "(none)";
    const lng::RunResult result =
        lng::run(installation, commandLine, lng::acceptDialogWithOk([&](HWND) {
                     EXPECT_EQ(storedValue(key), before) << "stored before the dialog";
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
            expectErrorBox(lng::readErrorBox(seen.window), writeExtensionFailed,
                           installation.program());
            EXPECT_TRUE(lng::isShown(dialog)) << "the dialog closed with the box";
            lng::pressButton(seen.window, IDOK);
            EXPECT_TRUE(lng::waitFor([&] { return !lng::isShown(seen.window); }));
            EXPECT_TRUE(lng::isShown(dialog)) << "the dialog closed with the box";
            EXPECT_EQ(storedValue(key), "(none)");
            fault.lift();
            lng::pressButton(dialog, IDOK);
            return true;
        });
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(storedValue(key), expected);
}

} // namespace e2e

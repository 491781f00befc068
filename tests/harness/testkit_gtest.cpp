/*
 * Turns what the drivers see of the program into GoogleTest results. A run starts only when the
 * display check and the installation are good, and it hands each caller's WindowHandler on to the
 * driver. The handlers built here check the window they are given, press its OK button and return
 * true, or return false for a window they do not expect. Expected box texts are put together from
 * the contract's constants, while a box's frame is compared with the reference box that
 * displayCheck() keeps for the whole process.
 */
#include "testkit_gtest.h"

#include "contract.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace testkit {

namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Raw bytes as text a failure message can show.
std::string printable(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Only 0x20 to 0x7E pass unchanged, so the closing NUL of a stored value shows up as \x00.
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            // An escape is four characters and a NUL; `byte` being unsigned keeps 0xFF at two
            // digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// Styles are compared in this form so that a failure prints both sides in hexadecimal:
// WS_EX_TOPMOST, 8, reads 0x00000008.
std::string hexText(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

} // namespace

RunResult run(const Installation& installation, const std::string& commandLine,
              const WindowHandler& onWindow, DWORD timeoutMs) {
    const DisplayCheck& display = displayCheck();
    if (!display.works) {
        ADD_FAILURE() << display.why;
        return RunResult();
    }
    if (!installation.ready()) {
        ADD_FAILURE() << "not run, the set-up failed: " << installation.problems();
        return RunResult();
    }
    const std::string line = replaceAll(commandLine, "{exe}", installation.program());
    // Five arguments select the driver's run by program path, since the function above takes at
    // most four.
    RunResult result = testkit::run(installation.program(), line, installation.workingFolder(),
                                    onWindow, timeoutMs);
    // The result is returned even with a problem, so the test can go on to check what did happen.
    if (!result.problem.empty())
        ADD_FAILURE() << result.problem;
    return result;
}

std::string expectedErrorText(int code, const std::string& program) {
    // Codes 1 to messageCount have their own text; 0 or messageCount + 1 gives the text for
    // unknown errors.
    std::string message = code >= 1 && code <= contract::messageCount ? contract::message(code)
                                                                      : contract::unknownError;
    message = replaceAll(message, "%s", contract::guideExtension);
    char instance[64];
    // The suffix is itself a format and gets the number 0; the message above is not used as a
    // format, only its "%s" is replaced.
    std::snprintf(instance, sizeof instance, contract::instanceSuffix, 0);
    return message + contract::currentModuleLine + program + contract::basePathLine + program +
           instance;
}

// These are EXPECTs, so one wrong box reports all its differences in a single run.
void expectErrorBox(const ErrorBoxView& box, int code, const std::string& program) {
    EXPECT_EQ(box.caption, displayCheck().errorCaption) << "not the system's caption for errors";
    EXPECT_EQ(box.text, expectedErrorText(code, program)) << "the box of code " << code;
    EXPECT_GE(box.redPixels, errorIconMinRedPixels) << "no error icon on the screen";
    EXPECT_TRUE(box.hasOk) << "no OK button";
    // MB_OK alone, no owner, neither system- nor task-modal: what a box of
    // MessageBoxA(NULL, text, NULL, MB_ICONERROR) has, compared with one this
    // process shows itself.
    const ErrorBoxView& reference = displayCheck().referenceBox;
    EXPECT_EQ(box.buttons, std::vector<int>{contract::okButtonId})
        << "the box's buttons (ids): OK (1) alone expected";
    EXPECT_EQ(box.owner, nullptr) << "the box has an owner window";
    EXPECT_EQ(box.extendedStyle & WS_EX_TOPMOST, 0u)
        << "the box stays on top of every window: system-modal";
    // Comparing the whole style also catches bits that the single checks above do not name.
    EXPECT_EQ(hexText(box.style), hexText(reference.style))
        << "the box's style differs from a box of MessageBoxA(NULL, text, NULL, MB_ICONERROR)";
    EXPECT_EQ(hexText(box.extendedStyle), hexText(reference.extendedStyle))
        << "the box's extended style differs from a box of MessageBoxA(NULL, text, NULL, "
           "MB_ICONERROR)";
}

WindowHandler acceptDialogWithOk(std::function<void(HWND dialog)> inspect) {
    return [inspect](const SeenWindow& seen) {
        if (seen.kind != WindowKind::Dialog)
            return false;
        // An empty std::function throws when called, and the default argument makes one. The
        // inspection comes before OK, while the dialog is still up.
        if (inspect)
            inspect(seen.window);
        EXPECT_TRUE(pressButton(seen.window, contract::okButtonId)) << "no OK in the dialog";
        return true;
    };
}

WindowHandler acceptErrorBox(int code, const std::string& program, int* boxes) {
    return [code, program, boxes](const SeenWindow& seen) {
        if (seen.kind != WindowKind::ErrorBox)
            return false;
        // The handler keeps the caller's pointer, so the counter must outlive the run.
        ++*boxes;
        expectErrorBox(readErrorBox(seen.window), code, program);
        EXPECT_TRUE(pressButton(seen.window, contract::okButtonId)) << "no OK in the box";
        return true;
    };
}

WindowHandler failedStoreFromDialog(int code, const std::string& program, int* boxes,
                                    std::function<bool(HWND dialog)> first,
                                    std::function<bool(HWND dialog)> then) {
    // Copies of a std::function copy what it captured; the shared pointer lets them all see the
    // same dialog handle. Null means that no dialog has come up yet.
    const auto dialog = std::make_shared<HWND>(nullptr);
    return [=](const SeenWindow& seen) {
        if (seen.kind == WindowKind::Dialog && *dialog == nullptr) {
            *dialog = seen.window;
            return first(*dialog);
        }
        // The order of the tests matters, because the count rises only for an error box that
        // follows the dialog. With *boxes at 0 the first box makes it 1 and goes on; a second
        // finds 1, makes it 2 and is refused. The caller must therefore start the counter at 0.
        if (seen.kind != WindowKind::ErrorBox || *dialog == nullptr || (*boxes)++ > 0)
            return false;
        expectErrorBox(readErrorBox(seen.window), code, program);
        EXPECT_TRUE(isShown(*dialog)) << "the dialog closed with the box";
        // A box with no owner that is not task-modal leaves the dialog enabled.
        EXPECT_TRUE(IsWindowEnabled(*dialog)) << "the box disabled the dialog: task-modal";
        EXPECT_TRUE(pressButton(seen.window, contract::okButtonId)) << "no OK in the box";
        // `then` may answer the dialog only after the box has gone, otherwise the next check could
        // not tell whether the dialog outlived it.
        EXPECT_TRUE(waitFor([&] { return !isShown(seen.window); })) << "the box stayed";
        EXPECT_TRUE(isShown(*dialog)) << "the dialog closed with the box";
        return then(*dialog);
    };
}

::testing::AssertionResult storedExactly(const std::string& key, const std::string& text) {
    const StoredValue value = userValue(key);
    if (!value.exists)
        return ::testing::AssertionFailure() << "nothing stored, expected \"" << text << "\"";
    // The NUL belongs to the value: "deu" must be stored as 4 bytes. Comparing std::string objects
    // counts NULs, so a missing or doubled one is a mismatch.
    const std::string expected = text + '\0';
    if (value.type != REG_SZ || value.bytes != expected)
        return ::testing::AssertionFailure()
               << "stored type " << value.type << ", " << value.bytes.size() << " bytes \""
               << printable(value.bytes) << "\"; expected REG_SZ (" << REG_SZ << "), "
               << expected.size() << " bytes \"" << printable(expected) << "\"";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult nothingStored(const std::string& key) {
    const StoredValue value = userValue(key);
    // An existing value with no bytes still counts as stored.
    if (value.exists)
        return ::testing::AssertionFailure()
               << "stored \"" << printable(value.bytes) << "\", expected nothing";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> sortedNames(const std::vector<WORD>& languages) {
    std::vector<std::string> names;
    for (WORD language : languages)
        names.push_back(languageName(language));
    // The order comes from a real list box, and a language given twice is listed twice.
    return listBoxOrder(names);
}

} // namespace testkit

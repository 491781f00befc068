#include "drive_installation.h"

#include "drive_files.h"
#include "drive_process.h"
#include "drive_program.h"
#include "drive_registry.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace drive {

namespace {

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

// The languages of the fixtures (tests/fixtures); pair's first translation.
// zh's name, Chinese (Traditional), is long in every locale.
WORD fixtureLanguage(const std::string& fixture) {
    const struct {
        const char* name;
        WORD language;
    } fixtures[] = {{"de", 0x0407}, {"cs", 0x0405},   {"fr", 0x040C},     {"en", 0x0409},
                    {"zh", 0x0404}, {"pair", 0x040C}, {"unnamed", 0x7FFF}};
    for (const auto& known : fixtures) {
        if (fixture == known.name)
            return known.language;
    }
    return 0;
}

} // namespace

std::string languageName(WORD language) {
    char name[program::nameSize] = {};
    VerLanguageNameA(language, name, sizeof name);
    name[sizeof name - 1] = '\0';
    return name;
}

Installation::Installation(std::string stem) : stem_(std::move(stem)) {
    static unsigned counter = 0;
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    char full[MAX_PATH];
    const DWORD fullLength = GetLongPathNameA(std::string(temp, length).c_str(), full, sizeof full);
    const std::string base =
        withBackslash(fullLength > 0 && fullLength < sizeof full ? std::string(full, fullLength)
                                                                 : std::string(temp, length));
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
        const std::string candidate = base + "lngtest-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++counter);
        if (makeFolder(candidate))
            folder_ = candidate + "\\";
    }
    base_ = folder_;
    if (folder_.empty()) {
        failed("no installation folder could be made under " + base);
        return;
    }
    program_ = folder_ + programName;
    const std::string built = builtProgramPath();
    if (!copyFile(built, program_))
        failed("cannot copy " + built + " (set LANGSELECT_EXE)");
}

Installation::~Installation() {
    release();
    remember(currentKey());
    for (const std::string& key : keys_)
        deleteSettingsValue(HKEY_CURRENT_USER, key);
    if (!base_.empty())
        removeTree(base_);
}

void Installation::remember(const std::string& key) {
    if (!key.empty())
        keys_.push_back(key);
}

Installation& Installation::nest(size_t length) {
    const size_t nameLength = sizeof programName - 1;
    std::string folder = folder_;
    if (length < folder.size() + nameLength + 2) {
        problem("a program path of " + std::to_string(length) + " characters is too short here");
        return *this;
    }
    size_t remaining = length - nameLength - folder.size();
    while (remaining > 0) {
        // Segments of at most 100 characters and a backslash, none shorter than 2.
        size_t segment = remaining > 101 ? 101 : remaining;
        if (remaining - segment == 1)
            segment -= 2;
        folder += std::string(segment - 1, static_cast<char>('a' + folder.size() % 26)) + "\\";
        remaining -= segment;
        if (!makeFolder(folder)) {
            failed("cannot make folder " + folder);
            return *this;
        }
    }
    const std::string nested = folder + programName;
    if (!copyFile(program_, nested))
        failed("cannot copy the program to " + nested);
    folder_ = folder;
    program_ = nested;
    return *this;
}

Installation& Installation::subfolder(const std::string& name) {
    const std::string folder = folder_ + name + "\\";
    if (!makeFolder(folder) || !copyFile(program_, folder + programName)) {
        failed("cannot move the program into " + folder);
        return *this;
    }
    folder_ = folder;
    program_ = folder + programName;
    return *this;
}

Installation& Installation::workIn(const std::string& folder) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        problem("no working folder \"" + folder + "\"");
    working_ = folder;
    return *this;
}

Installation& Installation::stem(const std::string& stem) {
    stem_ = stem;
    return *this;
}

std::string Installation::key(const std::string& guideName) {
    const std::string key = freshGuid();
    if (key.empty())
        problem("no GUID could be made");
    remember(key);
    guide(key, guideName);
    return key;
}

Installation& Installation::guide(const std::string& bytes, const std::string& guideName) {
    remember(currentKey());
    return file(guideName.empty() ? stem_ + ".lng" : guideName, bytes);
}

Installation& Installation::files(const std::string& layout) {
    std::istringstream words(layout);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string kind = equals == std::string::npos ? "text" : word.substr(equals + 1);
        if (kind == "text")
            file(name, "not a language pack\r\n");
        else if (kind == "empty")
            file(name, "");
        else if (kind == "noise")
            file(name, noiseBytes(4096));
        else if (kind == "head")
            file(name, readFile(fixturePath("de")).substr(0, 1000));
        else if (kind == "folder")
            folder(name);
        else if (!copyFile(fixturePath(kind), path(name)))
            fixtureFailed(kind, name);
        else if (fixtureLanguage(kind) != 0)
            packs_.emplace_back(name.substr(name.find_last_of('.') + 1), fixtureLanguage(kind));
    }
    return *this;
}

namespace {

// Wine without a UTF-8 locale finds no file of a name that is not ASCII.
std::string errorOf(const std::string& what, DWORD error) {
    const bool ascii = std::all_of(what.begin(), what.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const bool notFound = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return what + ": " + describeError(error) +
           (!ascii && notFound ? "; a name that is not ASCII needs Wine in a UTF-8 locale" : "");
}

} // namespace

void Installation::failed(const std::string& what) {
    const DWORD error = GetLastError();
    problem(errorOf(what, error));
}

// A missing fixture is the build's; any other failure is the copy's, such as
// a name the platform cannot make (a Thai name where Wine runs without a
// UTF-8 locale).
void Installation::fixtureFailed(const std::string& kind, const std::string& name) {
    const DWORD error = GetLastError();
    const std::string source = fixturePath(kind);
    if (GetFileAttributesW(extendedPath(source).c_str()) == INVALID_FILE_ATTRIBUTES)
        problem("no fixture " + source + " (set LANGSELECT_FIXTURES)");
    else
        problem(errorOf("cannot copy fixture " + source + " to " + name, error));
}

Installation& Installation::pack(const std::string& extension, const std::string& fixture) {
    return files(stem_ + "." + extension + "=" + fixture);
}

Installation& Installation::file(const std::string& name, const std::string& bytes) {
    if (!writeFile(path(name), bytes))
        failed("cannot write " + path(name));
    return *this;
}

Installation& Installation::folder(const std::string& name) {
    if (!makeFolder(path(name)))
        failed("cannot make folder " + path(name));
    return *this;
}

Installation& Installation::stored(const std::string& text) {
    return storedRaw(REG_SZ, text + '\0');
}

Installation& Installation::storedRaw(DWORD type, const std::string& bytes) {
    const std::string key = currentKey();
    if (key.empty())
        problem("a stored choice needs a guide key first");
    else if (setSettingsValue(HKEY_CURRENT_USER, key, type, bytes) != ERROR_SUCCESS)
        problem("cannot set the per-user value " + key);
    return *this;
}

Installation& Installation::holdGuide() {
    heldContent_ = readGuide();
    held_.reset(CreateFileW(extendedPath(guidePath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held_.valid())
        problem("cannot hold the guide file open");
    return *this;
}

std::string Installation::readGuide() const {
    if (held_.valid())
        return heldContent_; // it cannot change while it is held
    std::string content;
    return readFile(guidePath(), &content) ? content : "(unreadable)";
}

std::string Installation::currentKey() const {
    const std::string content = readGuide();
    return content == "(unreadable)" ? std::string() : keyOf(content);
}

WORD Installation::languageOf(const std::string& extension) const {
    for (const auto& pack : packs_) {
        if (pack.first == extension)
            return pack.second;
    }
    return 0;
}

std::string Installation::extensionNamed(const std::string& name) const {
    for (const auto& pack : packs_) {
        if (languageName(pack.second) == name)
            return pack.first;
    }
    return "(no pack named " + name + ")";
}

std::vector<std::string> Installation::searchOrder(const std::string& pattern) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const LngFind search(FindFirstFileA(path(pattern).c_str(), &entry));
    for (bool more = search.valid(); more; more = FindNextFileA(search.get(), &entry) != FALSE)
        names.push_back(entry.cFileName);
    return names;
}

std::string Installation::problems() const {
    std::string text;
    for (const std::string& what : problems_)
        text += (text.empty() ? "" : "; ") + what;
    return text;
}

} // namespace drive

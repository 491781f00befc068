// Files, paths and texts for the tools and the tests: full paths of any
// length, where the program under test and the pack fixtures are, and the
// guide file's key as the program reads it.
#pragma once

#include <windows.h>

#include <string>

namespace drive {

// Between the ANSI code page and UTF-16.
std::wstring widen(const std::string& text);
std::string narrow(const wchar_t* text, int length);
std::string narrow(const std::wstring& text);

// `path` in the \\?\ form when it starts with a drive, so that the wide file
// calls take it at any length; a relative path is passed on as it is.
std::wstring extendedPath(const std::string& path);
std::string folderOf(const std::string& path); // up to and with the last backslash
std::string withBackslash(std::string folder);

// The whole file; false (and nothing read) when it cannot be opened.
bool readFile(const std::string& path, std::string* bytes);
std::string readFile(const std::string& path); // empty when it cannot be read
// Replaces or makes the file with exactly these bytes.
bool writeFile(const std::string& path, const std::string& bytes);
bool copyFile(const std::string& from, const std::string& to);
bool makeFolder(const std::string& path);
// Deletes a folder and everything in it (with or without a trailing backslash).
void removeTree(const std::string& folder);

// Where things come from at run time (no build path is compiled in):
//   langselect.exe   LANGSELECT_EXE, else <test exe folder>\..\..\langselect.exe
//   pack fixtures    LANGSELECT_FIXTURES, else <test exe folder>\..\fixtures
std::string testExeFolder();
std::string builtProgramPath();
// A pack fixture by name ("de", "cs", "fr", "en", "zh", "pair", "nolang", "short").
std::string fixturePath(const std::string& name);

// A new GUID in registry form, "{8-4-4-4-12}", upper-case hex; empty when none.
std::string freshGuid();
// True when `text` is exactly a 38-character registry-form GUID.
bool isRegistryGuid(const std::string& text);
// The key a guide file of `content` gives: the bytes up to the first one below
// 0x20 or at 0x80 and above, at most 255, at least 10; else empty.
std::string keyOf(const std::string& content);

} // namespace drive

// An installation folder laid out for one case: a fresh folder under the temp
// folder with a copy of langselect.exe, its guide file and packs.
//
// Files are described in the layout text of the tables: "name=kind" words,
// e.g. "X.DEU=de X.TXT=text X.lng=folder", the kind being a pack fixture
// ("de", "cs", "fr", "en", "zh", "pair", "nolang", "short") or one of
//   text    a small text file           empty   a file of no bytes
//   folder  a folder                    noise   4,096 bytes of no format
//   head    the first 1,000 bytes of the German pack
// A word without "=kind" is a text file.
//
// Set-up steps that fail are collected in problems(); a case must not run
// while there are any.  When the object goes, the folder goes with
// everything in it, and so do the per-user values of every guide key it saw.
#pragma once

#include <windows.h>

#include "lang_handle.h"

#include <string>
#include <utility>
#include <vector>

namespace drive {

// The display name the platform gives a language (VerLanguageNameA).
std::string languageName(WORD language);

class Installation {
  public:
    explicit Installation(std::string stem = "X");
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Moves the program into nested folders so that its full path is exactly
    // `programPathLength` characters long.  Comes before any other file.
    Installation& nest(size_t programPathLength);
    // Moves the program into a new folder `name` inside the installation's.
    Installation& subfolder(const std::string& name);
    // Another stem for the guide file and the packs that follow.
    Installation& stem(const std::string& stem);

    // Writes a fresh GUID key into the guide file (<stem>.lng unless another
    // name is given) and gives it.
    std::string key(const std::string& guideName = std::string());
    // Replaces the guide file with exactly these bytes.
    Installation& guide(const std::string& bytes, const std::string& guideName = std::string());
    Installation& files(const std::string& layout);
    Installation& pack(const std::string& extension, const std::string& fixture);
    Installation& file(const std::string& name, const std::string& bytes);
    Installation& folder(const std::string& name);
    // The per-user choice for the guide's key, as REG_SZ text or raw.
    Installation& stored(const std::string& text);
    Installation& storedRaw(DWORD type, const std::string& bytes);
    // Runs the program in `folder` (an existing one) instead of its own.
    Installation& workIn(const std::string& folder);
    // Holds the guide file open for reading and writing, shared with nobody,
    // until release(), so the program can neither read nor replace it.
    Installation& holdGuide();
    void release() { held_.reset(); }

    const std::string& stemName() const { return stem_; }
    const std::string& folderPath() const { return folder_; } // ends with a backslash
    const std::string& program() const { return program_; }   // full path of the copy
    // The folder the program runs in: its own unless workIn() said otherwise.
    std::string workingFolder() const { return working_.empty() ? folder_ : working_; }
    std::string path(const std::string& name) const { return folder_ + name; }
    std::string guidePath() const { return path(stem_ + ".lng"); }
    // "(unreadable)" when it cannot be read; while held, the bytes it held then.
    std::string readGuide() const;
    // The key the program would read from the guide file now; empty for none.
    std::string currentKey() const;
    // The packs laid out from fixtures: the language of an extension (0 for
    // none), and the extension of the first pack whose language has `name`.
    WORD languageOf(const std::string& extension) const;
    std::string extensionNamed(const std::string& name) const;

    // The names of the folder's entries matching `pattern` ("X.*"), in the
    // order the platform's directory search gives them.
    std::vector<std::string> searchOrder(const std::string& pattern) const;

    bool ready() const { return problems_.empty(); }
    std::string problems() const;

  private:
    void problem(const std::string& what) { problems_.push_back(what); }
    // The problem with the error of the call that just failed.
    void failed(const std::string& what);
    void fixtureFailed(const std::string& kind, const std::string& name);
    void remember(const std::string& key);

    std::string stem_;
    std::string folder_;
    std::string base_; // the folder first made, removed at the end
    std::string program_;
    std::string working_;
    std::vector<std::string> keys_;
    std::vector<std::string> problems_;
    std::vector<std::pair<std::string, WORD>> packs_; // extension, language
    LngFile held_;
    std::string heldContent_;
};

} // namespace drive

// The registry values the program reads and writes, under the settings key
// (SOFTWARE\KAVLO\Language) of HKCU or HKLM: read as stored, set byte for
// byte, saved and put back.
//
// A test that only uses per-user values named by its own guide keys can run
// beside any other.  One that changes a machine-wide value or the per-user key
// as a whole must run alone (CTest's RUN_SERIAL).
#pragma once

#include <windows.h>

#include "lang_handle.h"

#include <memory>
#include <string>
#include <vector>

namespace drive {

// A value as stored: whether it is there, its type and its bytes.
struct StoredValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::string bytes;
    // The bytes up to the first NUL, or "(none)" when the value is missing.
    std::string text() const;
};

StoredValue readSettingsValue(HKEY root, const std::string& name);
// Sets value `name` to exactly `bytes` (no NUL is added, and none slips in
// behind); the key is made when missing.  Gives the registry's error code.
LONG setSettingsValue(HKEY root, const std::string& name, DWORD type, const std::string& bytes);
void deleteSettingsValue(HKEY root, const std::string& name);
// The names of the values under the settings key of `root`, in the
// registry's order; none when the key is missing.
std::vector<std::string> settingsValueNames(HKEY root);

// The per-user choice stored under `key`.
inline StoredValue userValue(const std::string& key) {
    return readSettingsValue(HKEY_CURRENT_USER, key);
}

// A machine-wide value ("deflanguage", "QueltoTitle"): saved when the object
// is made and put back as it was when it goes.
class MachineValue {
  public:
    // `key`: the settings key, or another key of HKLM (the policy key).
    explicit MachineValue(std::string name, std::string key = std::string());
    ~MachineValue();
    MachineValue(const MachineValue&) = delete;
    MachineValue& operator=(const MachineValue&) = delete;

    LONG set(const std::string& text) { return setRaw(REG_SZ, text + '\0'); }
    LONG setRaw(DWORD type, const std::string& bytes);
    void remove();

  private:
    std::string name_;
    std::string key_;
    StoredValue saved_;
};

// Gives the settings key under `root` (the per-user one unless told) a DACL
// of its own (in SDDL) and puts the old one back when it goes, or on
// restore(), through a handle opened before the change.  problem() says
// why the change could not be made; empty when it was.
class KeyRights {
  public:
    explicit KeyRights(const char* sddl, HKEY root = HKEY_CURRENT_USER);
    ~KeyRights() { restore(); }
    KeyRights(const KeyRights&) = delete;
    KeyRights& operator=(const KeyRights&) = delete;

    void restore();
    const std::string& problem() const { return problem_; }

  private:
    LngKey key_;
    std::vector<BYTE> saved_;
    bool changed_ = false;
    std::string problem_;
};

// Replaces HKCU\SOFTWARE\KAVLO with a volatile key without the Language
// subkey, so that the program's (non-volatile) create of its settings key
// fails with ERROR_CHILD_MUST_BE_VOLATILE.  The tree as it was is put back by
// restore() or when the object goes.  `ok` tells whether the key was made.
class VolatileVendorKey {
  public:
    VolatileVendorKey();
    ~VolatileVendorKey();
    VolatileVendorKey(const VolatileVendorKey&) = delete;
    VolatileVendorKey& operator=(const VolatileVendorKey&) = delete;

    bool ok() const { return ok_; }
    void restore();

    struct Tree;

  private:
    std::unique_ptr<Tree> saved_;
    bool active_ = false;
    bool ok_ = false;
};

} // namespace drive

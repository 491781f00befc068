/*
 * Reads, writes and deletes registry values and puts earlier state back after a test has changed
 * it. Small helpers open a key for a single operation, and a failed open shows up as an invalid
 * key: reads then report a value that does not exist, and writes return the error. The classes
 * build on this by recording the present state in their constructors and writing it back later.
 * Objects that cover the same value or key must therefore be undone in reverse order of creation,
 * or an older state is overwritten by a newer one.
 */
#include "drive_registry.h"

#include "drive_program.h"
#include "lang_handle.h"

#include <sddl.h>

#include <utility>
#include <vector>

namespace drive {

namespace {

const char vendorKey[] = "SOFTWARE\\KAVLO";

// The error code is dropped, so callers can tell failure only by valid().
LngKey openKey(HKEY parent, const char* name, REGSAM access) {
    LngKey key;
    RegOpenKeyExA(parent, name, 0, access, key.put());
    return key;
}

// An existing key is simply opened, and `options` then has no effect on it; missing keys along the
// path are created.
LngKey createKey(HKEY parent, const char* name, DWORD options, LONG* status) {
    LngKey key;
    *status = RegCreateKeyExA(parent, name, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr);
    return key;
}

// Exactly `bytes`: a byte that is not NUL follows them in memory, because
// Wine stores a NUL itself when the byte behind the data is one.
LONG setValue(HKEY key, const std::string& name, DWORD type, const std::string& bytes) {
    const std::string data = bytes + "!";
    // The size is that of `bytes`, so the added "!" is never stored: "de" is written as exactly 2
    // bytes.
    return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(bytes.size()));
}

// Asks for the size first and then for the data. A value that grows between the two calls fails
// the second one and is reported as not existing.
StoredValue readValue(HKEY key, const std::string& name) {
    StoredValue value;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return StoredValue();
    value.bytes.resize(size);
    // An empty value needs no second call; its type is already known and it still counts as
    // existing.
    if (size > 0 &&
        RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                         reinterpret_cast<BYTE*>(&value.bytes[0]), &size) != ERROR_SUCCESS)
        return StoredValue();
    value.bytes.resize(size);
    value.exists = true;
    return value;
}

} // namespace

// Stored text may or may not end in NUL: "de" with a NUL behind it gives "de", and without one
// find() returns npos and all bytes are kept.
std::string StoredValue::text() const {
    return exists ? bytes.substr(0, bytes.find('\0')) : "(none)";
}

std::vector<std::string> settingsValueNames(HKEY root) {
    std::vector<std::string> names;
    LngKey settings;
    if (RegOpenKeyExA(root, program::settingsKey, 0, KEY_QUERY_VALUE, settings.put()) !=
        ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        // The call replaces this with the length of the name it found, so it is reset for each
        // index.
        DWORD length = sizeof name;
        // Running out of values is the normal way to end here, but another error ends the list in
        // the same way.
        if (RegEnumValueA(settings.get(), index, name, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

namespace {

StoredValue readValueUnder(HKEY root, const char* keyName, const std::string& name) {
    // Only the right that reading needs, so that a value still reads under a
    // key whose rights a test has narrowed to query and set.
    const LngKey key = openKey(root, keyName, KEY_QUERY_VALUE);
    return key.valid() ? readValue(key.get(), name) : StoredValue();
}

LONG setValueUnder(HKEY root, const char* keyName, const std::string& name, DWORD type,
                   const std::string& bytes) {
    // Stays at the creation error when the key cannot be made; otherwise the result of the write
    // is returned.
    LONG status = ERROR_SUCCESS;
    const LngKey key = createKey(root, keyName, REG_OPTION_NON_VOLATILE, &status);
    return key.valid() ? setValue(key.get(), name, type, bytes) : status;
}

void deleteValueUnder(HKEY root, const char* keyName, const std::string& name) {
    // Opened and not created: when the key is missing there is nothing to delete, and none is left
    // behind.
    const LngKey key = openKey(root, keyName, KEY_SET_VALUE);
    if (key.valid())
        RegDeleteValueA(key.get(), name.c_str());
}

} // namespace

StoredValue readSettingsValue(HKEY root, const std::string& name) {
    return readValueUnder(root, program::settingsKey, name);
}

LONG setSettingsValue(HKEY root, const std::string& name, DWORD type, const std::string& bytes) {
    return setValueUnder(root, program::settingsKey, name, type, bytes);
}

void deleteSettingsValue(HKEY root, const std::string& name) {
    deleteValueUnder(root, program::settingsKey, name);
}

// An empty `key` selects the settings key. The old value is read before the caller can change it.
MachineValue::MachineValue(std::string name, std::string key)
    : name_(std::move(name)), key_(key.empty() ? program::settingsKey : std::move(key)) {
    saved_ = readValueUnder(HKEY_LOCAL_MACHINE, key_.c_str(), name_);
}

MachineValue::~MachineValue() {
    // `exists` separates a value of no bytes, which is written back, from a missing one, which is
    // deleted again.
    if (saved_.exists)
        setValueUnder(HKEY_LOCAL_MACHINE, key_.c_str(), name_, saved_.type, saved_.bytes);
    else
        remove();
}

LONG MachineValue::setRaw(DWORD type, const std::string& bytes) {
    return setValueUnder(HKEY_LOCAL_MACHINE, key_.c_str(), name_, type, bytes);
}

void MachineValue::remove() {
    deleteValueUnder(HKEY_LOCAL_MACHINE, key_.c_str(), name_);
}

// A registry key with its values and subkeys.
KeyRights::KeyRights(const char* sddl, HKEY root) {
    // The handle stays open in key_ because rights are checked when a key is opened: restore() can
    // still write through it after the new rights would refuse another open.
    if (RegOpenKeyExA(root, program::settingsKey, 0, READ_CONTROL | WRITE_DAC, key_.put()) !=
        ERROR_SUCCESS) {
        problem_ = "cannot open the settings key for its rights";
        return;
    }
    DWORD size = 0;
    // With no buffer this call fails by design and only supplies the size, so its result is
    // ignored and a size of 0 is taken as failure.
    RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (size == 0 || RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data(),
                                       &size) != ERROR_SUCCESS) {
        problem_ = "cannot read the settings key's rights";
        return;
    }
    PSECURITY_DESCRIPTOR tight = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &tight,
                                                              nullptr)) {
        problem_ = std::string("bad descriptor ") + sddl;
        return;
    }
    const LONG set = RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, tight);
    // The conversion allocates the descriptor, and it is freed whether or not setting it worked.
    LocalFree(tight);
    if (set != ERROR_SUCCESS)
        problem_ = "cannot set the settings key's rights (error " + std::to_string(set) + ")";
    else
        changed_ = true;
}

void KeyRights::restore() {
    // Set only after the rights were really replaced, so a failed constructor writes nothing back
    // and a second restore() does nothing.
    if (changed_)
        RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, saved_.data());
    changed_ = false;
}

// An in-memory copy of a key, nested like the registry itself: save() fills it downwards and put()
// writes it out again.
struct VolatileVendorKey::Tree {
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::string, Tree>> subkeys;

    static bool save(HKEY parent, const std::string& name, Tree* tree) {
        const LngKey key = openKey(parent, name.c_str(), KEY_READ);
        if (!key.valid())
            return false;
        DWORD subkeyCount = 0, subkeyLength = 0, valueCount = 0, nameLength = 0, dataLength = 0;
        // These are the longest name and data lengths in the key. Name lengths leave out the NUL,
        // so a longest name of 4 needs a buffer of 5.
        RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeyCount, &subkeyLength, nullptr,
                         &valueCount, &nameLength, &dataLength, nullptr, nullptr);
        for (DWORD i = 0; i < valueCount; ++i) {
            std::string valueName(nameLength + 1, '\0');
            DWORD valueNameLength = nameLength + 1;
            Value value{std::string(), 0, std::string(dataLength + 1, '\0')};
            // Set again for each value, because the call overwrites it with the bytes actually
            // delivered, to which the data is then cut.
            DWORD size = dataLength + 1;
            if (RegEnumValueA(key.get(), i, &valueName[0], &valueNameLength, nullptr, &value.type,
                              reinterpret_cast<BYTE*>(&value.data[0]), &size) != ERROR_SUCCESS)
                continue;
            value.name = valueName.substr(0, valueNameLength);
            value.data.resize(size);
            tree->values.push_back(std::move(value));
        }
        for (DWORD i = 0; i < subkeyCount; ++i) {
            std::string subkeyName(subkeyLength + 1, '\0');
            DWORD length = subkeyLength + 1;
            if (RegEnumKeyExA(key.get(), i, &subkeyName[0], &length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
                continue;
            subkeyName.resize(length);
            Tree subtree;
            // Recursion carries the copy down one level; a subkey that does not open is not added.
            if (save(key.get(), subkeyName, &subtree))
                tree->subkeys.emplace_back(subkeyName, std::move(subtree));
        }
        return true;
    }

    // Each key is created before its subkeys, which are made under its open handle.
    void put(HKEY parent, const std::string& name) const {
        LONG status = ERROR_SUCCESS;
        const LngKey key = createKey(parent, name.c_str(), REG_OPTION_NON_VOLATILE, &status);
        if (!key.valid())
            return;
        for (const Value& value : values)
            setValue(key.get(), value.name, value.type, value.data);
        for (const auto& subkey : subkeys)
            subkey.second.put(key.get(), subkey.first);
    }
};

VolatileVendorKey::VolatileVendorKey() {
    auto tree = std::make_unique<Tree>();
    // When the key does not exist, saved_ stays empty and restore() only deletes.
    if (Tree::save(HKEY_CURRENT_USER, vendorKey, tree.get()))
        saved_ = std::move(tree);
    // Must come after the copy and before the creation: a key that still existed would just be
    // opened and would stay non-volatile.
    RegDeleteTreeA(HKEY_CURRENT_USER, vendorKey);
    LONG status = ERROR_SUCCESS;
    ok_ = createKey(HKEY_CURRENT_USER, vendorKey, REG_OPTION_VOLATILE, &status).valid();
    // Set even when the creation failed, since the old key has been deleted by then and still has
    // to be put back.
    active_ = true;
}

VolatileVendorKey::~VolatileVendorKey() {
    restore();
}

void VolatileVendorKey::restore() {
    if (!active_)
        return;
    // Cleared first, so the destructor does nothing after an explicit restore().
    active_ = false;
    // The volatile key has to go before put() runs, because Windows refuses non-volatile subkeys
    // under a volatile parent.
    RegDeleteTreeA(HKEY_CURRENT_USER, vendorKey);
    if (saved_)
        saved_->put(HKEY_CURRENT_USER, vendorKey);
}

} // namespace drive

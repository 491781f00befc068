// What is stored in the registry: this user's choice per installation and
// the machine-wide defaults.
#include "langselect/lang_settings.h"

#include "lang_handle.h"
#include "lang_value.h"

#include <string.h>

const char lngSettingsKey[] = "SOFTWARE\\KAVLO\\Language";
const char lngPolicyKey[] = "SOFTWARE\\Policies\\KAVLO\\Language";
const char lngDefaultLanguageValue[] = "deflanguage";
const char lngTitleValue[] = "QueltoTitle";

namespace {

// Opens the settings key under `root` for reading; false when it is missing.
bool openSettings(HKEY root, LngKey& settings) {
    return RegOpenKeyExA(root, lngSettingsKey, 0, KEY_QUERY_VALUE, settings.put()) == ERROR_SUCCESS;
}

// Reads a stored text of a reader: 0 when there is one, 1 when not.
HRESULT readStoredText(const LngKey& settings, const char* valueName, char* buffer, DWORD size) {
    lngQueryText(settings.get(), valueName, buffer, size, LngOversize::NothingStored);
    return buffer[0] == '\0' ? lngNothingStored : S_OK;
}

} // namespace

HRESULT lngReadCurrentExtension(char* buffer, DWORD size) {
    if (size == 0)
        return E_FAIL;
    buffer[0] = '\0';
    // Without the per-user key nothing is stored, and the guide file is not read.
    LngKey settings;
    if (!openSettings(HKEY_CURRENT_USER, settings))
        return lngNothingStored;

    char key[lngTextSize];
    const HRESULT read = lngReadUniqueKey(key, lngTextSize);
    if (read < 0)
        return read;
    return readStoredText(settings, key, buffer, size);
}

HRESULT lngWriteExtension(const char* extension) {
    char key[lngTextSize];
    const HRESULT read = lngReadUniqueKey(key, lngTextSize);
    if (read < 0)
        return read;

    // Setting the value is all the handle is for; the keys on the way are
    // made, when missing, with the rights the caller has on their parents.
    LngKey settings;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, lngSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, settings.put(), nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    const DWORD bytes = static_cast<DWORD>(strlen(extension) + 1);
    const LONG status = RegSetValueExA(settings.get(), key, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(extension), bytes);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

void lngReadMachineText(const char* valueName, char* buffer, DWORD size, LngOversize oversize) {
    if (size == 0)
        return;
    buffer[0] = '\0';
    // A policy is the administrator's word: Group Policy removes its value
    // when the policy is not configured, and then the preference (which the
    // products' installers write) holds.
    const char* const keyNames[] = {lngPolicyKey, lngSettingsKey};
    for (const char* keyName : keyNames) {
        LngKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, key.put()) !=
            ERROR_SUCCESS)
            continue;
        const LONG there =
            RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, nullptr);
        if (there == ERROR_SUCCESS || there == ERROR_MORE_DATA) {
            lngQueryText(key.get(), valueName, buffer, size, oversize);
            return;
        }
    }
}

HRESULT lngReadDefaultLanguage(char* buffer, DWORD size) {
    if (size == 0)
        return lngNothingStored;
    lngReadMachineText(lngDefaultLanguageValue, buffer, size, LngOversize::NothingStored);
    return buffer[0] == '\0' ? lngNothingStored : S_OK;
}

// The program's outside values that the drivers go by, for the product's own
// tools: taken from the program's headers, so that the demo and the stress
// tool drive the program as it is built.  The tests compile the drivers
// against their own statement of these values instead
// (tests/harness/drive_program.h), so that a test never agrees with a mistake
// of the program's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "langselect/lang_settings.h"
#include "langselect/lang_sizes.h"
#include "lang_key.h"
#include "resource.h"

namespace drive::program {

constexpr const char* settingsKey = lngSettingsKey;
constexpr int listBoxId = IDC_LANGUAGE_LIST;
constexpr int okButtonId = IDOK;
constexpr std::uint32_t exitSuccess = 0;
constexpr std::uint32_t exitFailure = 0xFFFFFFFF; // an exit code of -1
constexpr int textSize = lngTextSize;
constexpr int nameSize = lngLanguageNameSize;
constexpr int guideKeyMinLength = lngMinKeyLength;

} // namespace drive::program

#include "lang_selection.h"

#include "lang_dialog.h"
#include "lang_pack.h"
#include "resource.h"
#include "langselect/lang_error.h"
#include "langselect/lang_settings.h"
#include "lang_charset.h"
#include "lang_station.h"
#include "lang_text.h"

#include <commctrl.h>

SelectionOptions selectionOptions;

namespace {

constexpr int exitChosen = 0;
constexpr int exitFailed = -1;

// The stored extension into currentExtension; nothing stored, or a failed
// read, makes sure of the installation's key first.  A guide file held a
// moment too long reads as a failure: once the key is made sure of, what is
// stored under it is read again, so that "could not read" never passes for
// "nothing stored".  False when the key cannot be made sure of, or the
// stored extension still cannot be read.
bool readStoredChoice() {
    const HRESULT stored = lngReadCurrentExtension(currentExtension, sizeof currentExtension);
    if (stored == S_OK)
        return true;
    currentExtension[0] = '\0';
    if (lngEnsureUniqueKey() != S_OK)
        return false;
    return stored > 0 || lngReadCurrentExtension(currentExtension, sizeof currentExtension) >= 0;
}

// Looks for `wanted` among the listed packs, then among the files that could
// not be read (they count as present: their extension is their name's), and
// stores the first that matches.
bool storeWanted(const char* wanted) {
    const LangPackList* const lists[] = {&langPackList, &langHeldPacks};
    for (const LangPackList* list : lists) {
        for (LangPack* pack = lngFirstPack(*list); pack != nullptr; pack = lngNextPack(pack)) {
            if (lngCompareNoCase(pack->extension, wanted) == 0)
                return lngWriteExtension(pack->extension) >= 0;
        }
    }
    return false; // no match: nothing is stored
}

// The automatic choice: the requested extension, else the machine default.
bool chooseAutomatically() {
    char wanted[lngTextSize] = {};
    if (selectionOptions.hasRequestedExtension)
        lngCopyText(wanted, sizeof wanted, selectionOptions.requestedExtension);
    else if (lngReadDefaultLanguage(wanted, sizeof wanted) != S_OK)
        return false;
    return storeWanted(wanted);
}

} // namespace

int lngRunSelection(const char* commandTail) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    lngParseOptions(commandTail, &selectionOptions, lngProcessCharRule());

    if (!readStoredChoice()) {
        if (!selectionOptions.silent)
            lngReportError(LangError::UniqueKeyFailed);
        return exitFailed;
    }
    char stemPath[lngPathSize];
    if (lngFindGuideFile(stemPath, sizeof stemPath, FALSE) != S_OK) {
        lngReportError(LangError::GuideFileNotFound);
        return exitFailed;
    }
    if (lngEnumPacks(stemPath) < 0) {
        lngReportError(LangError::EnumerationFailed);
        return exitFailed;
    }
    const int count = lngCountPacks(langPackList);
    const int held = lngCountPacks(langHeldPacks);

    if (selectionOptions.silent || selectionOptions.hasRequestedExtension) {
        if (chooseAutomatically())
            return exitChosen;
        // One pack listed is not the only pack while another could not be read.
        if (selectionOptions.silent && count == 1 && held == 0) {
            if (lngWriteExtension(lngFirstPack(langPackList)->extension) >= 0)
                return exitChosen;
            lngReportError(LangError::WriteExtensionFailed);
            return exitFailed;
        }
    }

    // No pack listed (none at all, or only packs that could not be read and
    // that nothing named): nothing to choose from.
    if (count == 0) {
        lngReportError(LangError::NoPackInstalled);
        return exitFailed;
    }

    // Nobody could answer the dialog there: the run fails with nothing stored.
    if (!lngWindowsCanBeSeen())
        return exitFailed;
    // A dialog that cannot be shown at all still ends with 0.
    const INT_PTR result = DialogBoxParamW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LANGUAGE), nullptr, lngDialogProc, 0);
    return result == lngDialogLeftWithoutChoice ? exitFailed : exitChosen;
}

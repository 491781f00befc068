#include "lang_pack_name.h"

#include "langselect/lang_settings.h"

bool lngIsPackEntry(const WIN32_FIND_DATAA& entry, const LngCharRule& rule) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    const LngPathParts parts = lngMeasurePath(entry.cFileName, rule);
    if (!lngPathPartsFit(parts) || parts.extension < 2)
        return false;
    const char* extension = entry.cFileName + parts.drive + parts.folder + parts.name;
    return lngCompareNoCase(extension, lngGuideExtension) != 0;
}

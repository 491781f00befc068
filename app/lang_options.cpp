#include "lang_options.h"

#include "lang_text.h"

namespace {

// Finds `lowerNeedle` in `text` as if `text` had been lower-cased first.
const char* findFolded(const char* text, const char* lowerNeedle) {
    for (; *text != '\0'; ++text) {
        size_t i = 0;
        while (lowerNeedle[i] != '\0' && lngFoldCase(text[i]) == lowerNeedle[i])
            ++i;
        if (lowerNeedle[i] == '\0')
            return text;
    }
    return nullptr;
}

} // namespace

const char* lngCommandTail(const char* commandLine) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
    bool quoted = false;
    for (; *p != 0; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p <= ' ' && !quoted)
            break;
    }
    while (*p != 0 && *p <= ' ')
        ++p;
    return reinterpret_cast<const char*>(p);
}

void lngParseOptions(const char* commandTail, SelectionOptions* options) {
    lngParseOptions(commandTail, options, lngSingleByteRule());
}

void lngParseOptions(const char* commandTail, SelectionOptions* options, const LngCharRule& rule) {
    *options = SelectionOptions{};
    options->silent = findFolded(commandTail, "/silent") != nullptr ? 1 : 0;

    static const char resOption[] = "/res:";
    const char* res = findFolded(commandTail, resOption);
    if (res == nullptr)
        return;
    const char* value = res + sizeof(resOption) - 1;
    int n = 0;
    while (value[n] != '\0' && !lngIsBlank(value[n])) {
        const int present = static_cast<int>(lngCharLength(value + n, rule));
        if (n + present > static_cast<int>(lngTextSize) - 1)
            break;
        if (present == 1) {
            options->requestedExtension[n] = lngFoldCase(value[n]);
        } else {
            for (int i = 0; i < present; ++i)
                options->requestedExtension[n + i] = value[n + i];
        }
        n += present;
    }
    options->requestedExtension[n] = '\0';
    options->hasRequestedExtension = n > 0 ? 1 : 0;
}

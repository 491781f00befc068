// Builds against the package's public headers, as installed, in C++11: a
// package that asked its consumers for a newer standard would change it.
#include <langselect/lang_error.h>
#include <langselect/lang_settings.h>

static_assert(__cplusplus == 201103L, "the consumer is built as C++11");

int main() {
    char extension[lngTextSize];
    return lngReadCurrentExtension(extension, lngTextSize) < 0 ? 1 : 0;
}

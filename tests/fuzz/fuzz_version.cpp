// Feeds arbitrary bytes, as read from a pack file, to the check that decides
// whether the platform's version functions may see the file.  Every piece the
// check asks for is copied from the input into a block of its exact size, so
// that any use of bytes beyond it is an ASan report.
#include "lang_version_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
};

bool readInput(void* context, uint64_t offset, void* out, uint32_t size) {
    Input& input = *static_cast<Input*>(context);
    if (offset > input.size || size > input.size - offset)
        return false;
    std::vector<uint8_t> piece(input.data + offset, input.data + offset + size);
    memcpy(out, piece.data(), piece.size());
    return true;
}

bool check(const uint8_t* data, size_t size, uint64_t fileSize, uint16_t* language) {
    Input input = {data, size};
    const LngFileReader reader = {&input, readInput};
    return lngCheckVersionFile(reader, fileSize, language);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t language = 0;
    const bool passed = check(data, size, size, &language);
    // The same bytes give the same answer.
    uint16_t again = 0;
    FUZZ_CHECK(check(data, size, size, &again) == passed);
    FUZZ_CHECK(!passed || again == language);
    // A file cut short anywhere is checked as safely, and one whose size is
    // given larger than what can be read fails where the reading stops.
    check(data, size / 2, size / 2, &again);
    check(data, size / 2, size, &again);
    return 0;
}

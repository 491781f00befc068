#include "lang_held.h"

namespace {

// Win32 error codes and NT statuses by number: older copies of winerror.h
// lack the cloud-file codes.
constexpr uint32_t errorAccessDenied = 5;
constexpr uint32_t errorSharingViolation = 32;
constexpr uint32_t errorLockViolation = 33;
constexpr uint32_t errorDeletePending = 303;
constexpr uint32_t statusDeletePending = 0xC0000056;

// Reading now fails though the file is there; tried again, none of these
// would end within a moment, so none is waited for.
constexpr uint32_t heldNow[] = {errorDeletePending,
                                // A share that drops or does not answer: ERROR_UNEXP_NET_ERR,
                                // ERROR_NETNAME_DELETED, ERROR_SEM_TIMEOUT.
                                59, 64, 121,
                                // A cloud placeholder whose provider is busy, offline or refuses:
                                // the ERROR_CLOUD_FILE_* codes.
                                358, 362, 363, 364, 365, 366, 374, 375, 377, 378, 379, 380, 381,
                                382, 383, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 396,
                                397, 398, 404, 426, 434, 475};

} // namespace

LngHeld lngHeldBy(uint32_t error, uint32_t ntStatus) {
    if (error == errorSharingViolation || error == errorLockViolation)
        return LngHeld::Moment;
    if (error == errorAccessDenied)
        return ntStatus == statusDeletePending ? LngHeld::Now : LngHeld::No;
    for (uint32_t code : heldNow) {
        if (code == error)
            return LngHeld::Now;
    }
    return LngHeld::No;
}

// Which failures to open or read a file mean "the file is there, but cannot
// be read now": another process holds it, it is being deleted, its cloud
// provider cannot give its bytes, or its share does not answer for a moment.
// Kept free of Windows headers, so that tests feed it the codes as a table.
#pragma once

#include <stdint.h>

enum class LngHeld {
    No,     // nothing of the kind: absent, not readable, or not a pack
    Moment, // held by another process (a sharing or lock failure): worth waiting for
    Now,    // there but not readable now, for longer than a moment: not waited for
};

// What the thread's last error `error`, with the NT status `ntStatus` behind
// it (0 when not known), says of the file.  A pending deletion shows as
// ERROR_ACCESS_DENIED, which only its status tells from a refused right.
LngHeld lngHeldBy(uint32_t error, uint32_t ntStatus);

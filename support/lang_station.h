// Whether anyone can see this process's windows.  A service, session 0 and
// the system account's install-time run have a window station that is not
// visible: a box or a dialog there is never answered, and its caller waits
// for ever.
#pragma once

// False when the process's window station lacks WSF_VISIBLE; true when it
// has it, and when its flags cannot be read (windows are shown as always).
bool lngWindowsCanBeSeen();

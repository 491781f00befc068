// Resource ids of langselect.exe; used by the code and by langselect.rc.
#pragma once

#define IDD_LANGUAGE 129
#define IDC_LANGUAGE_LIST 1001

#define IDI_APPLICATION_ICON 107
#define IDI_SMALL_ICON 108

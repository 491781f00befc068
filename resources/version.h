// The program's version, shown in its version block.
#pragma once

#define LANGSELECT_VERSION_NUMBERS 1, 0, 0, 0
#define LANGSELECT_VERSION_TEXT "1.0.0.0"

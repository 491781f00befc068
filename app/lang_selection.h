// The start-up and selection sequence: reads the options, makes sure the
// installation has its key, builds the catalogue and chooses a pack, by
// itself or through the dialog.
#pragma once

#include "lang_options.h"

// The options of this run, read once at start.
extern SelectionOptions selectionOptions;

// Runs the whole sequence for the command-line tail; returns the exit code,
// 0 when a choice was stored or the dialog was run, -1 on failure.
int lngRunSelection(const char* commandTail);

// The selection dialog: lists the catalogue's language names and stores the
// one the user picks.
#pragma once

#include <windows.h>

INT_PTR CALLBACK lngDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Puts the machine-wide "QueltoTitle" text on the dialog, when there is one.
void lngReadTitle(HWND window);

// The choice control "OxloChoice": a rounded box showing the current item
// between two arrows that steps through its items in a ring. It answers the
// drop-down list's messages (add, count, set and get the selection, item
// text and length, reset, font) but never opens a list: clicks, arrow keys,
// Enter, Space and the wheel move the selection one step and send the parent
// one selection-change command at once.
#pragma once
#include <windows.h>

extern const wchar_t CHOICE_CLASS[];

// Registers the class for the module.
bool choice_register(HINSTANCE instance);

// A fresh folder under the system's temporary folder for one test.
#pragma once
#include <string>

// Creates <temp>\<prefix>-<process>-<serial> and returns its path without a
// final backslash; empty when it could not be made.
std::wstring temp_folder(const std::wstring& prefix);

// A fresh folder under the system's temporary folder for one test, and the
// bytes of a file in it.
#pragma once
#include <string>

// Creates <temp>\<prefix>-<process>-<serial> and returns its path without a
// final backslash; empty when it could not be made.
std::wstring temp_folder(const std::wstring& prefix);

// The whole file; empty when it cannot be opened.
std::string file_bytes(const std::wstring& path);

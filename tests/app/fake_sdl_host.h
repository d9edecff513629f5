// Test side of the stand-in SDL2.dll: a temporary program folder (root_dir)
// that holds it, the script that describes its devices, and its log.
#pragma once
#include <string>

enum class fake_dll { none, complete, incomplete, garbage };

// A fresh temporary folder with SDL2.dll of the given kind, made root_dir;
// the script and log files live beside it, both empty.
std::wstring fake_sdl_install(fake_dll kind);

// Removes the folder made by fake_sdl_install and empties root_dir.
void fake_sdl_remove();

// Replaces the script; the stand-in reads it at its next event poll.
void fake_sdl_script(const std::string& text);

// The stand-in's log so far, one call per line.
std::string fake_sdl_log();

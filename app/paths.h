// The program's folders, from the path of its own file: root_dir holds the
// program, config.ini and the logo; assets the controller mapping database.
#pragma once
#include "app/settings.h"

extern wchar_t root_dir[CFG_PATH_UNITS];   // the program file's folder, without a final backslash
extern wchar_t ini_path[CFG_PATH_UNITS];   // root_dir\config.ini
extern wchar_t asset_dir[CFG_PATH_UNITS];  // root_dir\assets

// Sets the three paths from the module's path, cut at its last backslash.
void paths_init();

// A path that names its drive or share ("C:\...", "\\server\..."), so no
// search order or current directory takes part in what it opens.
bool path_is_absolute(const wchar_t* path);

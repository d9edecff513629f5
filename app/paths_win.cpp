/*
 * Derives the program's folder from its own module path and builds the config.ini and assets paths
 * from it, once at start-up.
 */
#include "app/paths.h"
#include <windows.h>
#include <cwchar>

wchar_t root_dir[CFG_PATH_UNITS];
wchar_t ini_path[CFG_PATH_UNITS];
wchar_t asset_dir[CFG_PATH_UNITS];

void paths_init()
{
    DWORD n = GetModuleFileNameW(nullptr, root_dir, CFG_PATH_UNITS);
    // On failure or truncation root_dir becomes empty, giving "\config.ini" and "\assets", which
    // path_is_absolute rejects.
    if (n == 0 || n >= CFG_PATH_UNITS)
        root_dir[0] = 0;
    if (wchar_t* cut = std::wcsrchr(root_dir, L'\\'))
        *cut = 0;
    std::swprintf(ini_path, CFG_PATH_UNITS, L"%ls\\config.ini", root_dir);
    std::swprintf(asset_dir, CFG_PATH_UNITS, L"%ls\\assets", root_dir);
}

bool path_is_absolute(const wchar_t* p)
{
    bool letter = (p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z');
    return (letter && p[1] == L':' && p[2] == L'\\') || (p[0] == L'\\' && p[1] == L'\\');
}

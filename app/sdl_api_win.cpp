// The SDL2 table on Windows: SDL2.dll loaded at run time from the program's
// own folder by its absolute path, never by a bare name that the current
// directory or PATH could answer. Without it the program plays with the
// keyboard alone.
#include <windows.h>
#include <cwchar>
#include "app/paths.h"
#include "app/sdl_api.h"

const sdl_api* sdl_functions;

static HMODULE s_module;
static sdl_api s_loaded;

bool sdl_api_open()
{
    if (sdl_functions)
        return true;
    if (!path_is_absolute(root_dir))
        return false;
    wchar_t path[CFG_PATH_UNITS];
    int n = std::swprintf(path, CFG_PATH_UNITS, L"%ls\\SDL2.dll", root_dir);
    if (n <= 0)
        return false;
    // The DLL's own dependencies come from its folder and the system folder only.
    s_module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!s_module)
        return false;
    bool complete = true;
#define SDL_API_LOAD(ret, name, params)                                                                    \
    s_loaded.name = reinterpret_cast<ret(*) params>(reinterpret_cast<void*>(GetProcAddress(s_module, "SDL_" #name))); \
    complete = complete && s_loaded.name;
    SDL_API_FUNCTIONS(SDL_API_LOAD)
#undef SDL_API_LOAD
    if (!complete) {
        FreeLibrary(s_module);
        s_module = nullptr;
        return false;
    }
    sdl_functions = &s_loaded;
    return true;
}

void sdl_api_close()
{
    sdl_functions = nullptr;
    if (s_module)
        FreeLibrary(s_module);
    s_module = nullptr;
}

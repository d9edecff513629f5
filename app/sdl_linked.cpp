// The SDL2 table on Linux: the functions of the linked library.
#include "app/sdl_api.h"

static const sdl_api LINKED = {
#define SDL_API_LINK(ret, name, params) SDL_##name,
    SDL_API_FUNCTIONS(SDL_API_LINK)
#undef SDL_API_LINK
};

const sdl_api* sdl_functions;

bool sdl_api_open()
{
    sdl_functions = &LINKED;
    return true;
}

void sdl_api_close() { sdl_functions = nullptr; }

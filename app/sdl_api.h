// The SDL2 functions the controller input calls, in one table: on Linux the
// linked library's own functions, on Windows the ones of SDL2.dll loaded at
// run time from the program's folder. Without SDL the table is absent and
// the program plays with the keyboard alone.
#pragma once
#ifdef _WIN32
#include "app/sdl_decl.h"
#else
#include <SDL2/SDL.h>
#endif

// Every function once: result, name without the "SDL_" prefix, parameters.
#define SDL_API_FUNCTIONS(X)                                                              \
    X(SDL_bool, SetHint, (const char* name, const char* value))                          \
    X(int, InitSubSystem, (Uint32 flags))                                                 \
    X(void, QuitSubSystem, (Uint32 flags))                                                \
    X(char*, GetBasePath, (void))                                                         \
    X(void, free, (void* memory))                                                         \
    X(SDL_RWops*, RWFromFile, (const char* file, const char* mode))                       \
    X(int, GameControllerAddMappingsFromRW, (SDL_RWops * rw, int freerw))                 \
    X(int, NumJoysticks, (void))                                                          \
    X(SDL_bool, IsGameController, (int index))                                            \
    X(SDL_JoystickGUID, JoystickGetDeviceGUID, (int index))                               \
    X(void, JoystickGetGUIDString, (SDL_JoystickGUID guid, char* text, int size))         \
    X(const char*, JoystickPathForIndex, (int index))                                     \
    X(const char*, GameControllerNameForIndex, (int index))                               \
    X(const char*, JoystickNameForIndex, (int index))                                     \
    X(SDL_GameController*, GameControllerOpen, (int index))                               \
    X(SDL_Joystick*, GameControllerGetJoystick, (SDL_GameController * c))                 \
    X(void, GameControllerClose, (SDL_GameController * c))                                \
    X(SDL_Joystick*, JoystickOpen, (int index))                                           \
    X(void, JoystickClose, (SDL_Joystick * j))                                            \
    X(SDL_bool, JoystickGetAttached, (SDL_Joystick * j))                                  \
    X(int, PollEvent, (SDL_Event * event))                                                \
    X(int, JoystickNumAxes, (SDL_Joystick * j))                                           \
    X(int, JoystickNumButtons, (SDL_Joystick * j))                                        \
    X(int, JoystickNumHats, (SDL_Joystick * j))                                           \
    X(Sint16, JoystickGetAxis, (SDL_Joystick * j, int axis))                              \
    X(Uint8, JoystickGetHat, (SDL_Joystick * j, int hat))                                 \
    X(Uint8, JoystickGetButton, (SDL_Joystick * j, int button))                           \
    X(Sint16, GameControllerGetAxis, (SDL_GameController * c, SDL_GameControllerAxis a))  \
    X(Uint8, GameControllerGetButton, (SDL_GameController * c, SDL_GameControllerButton b))

struct sdl_api {
#define SDL_API_FIELD(ret, name, params) ret(*name) params;
    SDL_API_FUNCTIONS(SDL_API_FIELD)
#undef SDL_API_FIELD
};

// The table in use; null while SDL is not available.
extern const sdl_api* sdl_functions;

// Makes the table available: the linked library on Linux; on Windows
// SDL2.dll from the program's folder by its absolute path, with every
// function of the table (a DLL that lacks one is not used). True when
// available.
bool sdl_api_open();

// Releases what sdl_api_open took; the table is absent afterwards.
void sdl_api_close();

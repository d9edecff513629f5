// The part of the SDL2 interface the controller input uses, declared for the
// Windows build, which loads SDL2.dll at run time instead of compiling
// against SDL's headers. The values are SDL2's published ABI; a native test
// compares them with the installed headers. No includes: the test reads
// this file inside a namespace of its own.

typedef unsigned char Uint8;
typedef short Sint16;
typedef unsigned int Uint32;

typedef enum { SDL_FALSE = 0, SDL_TRUE = 1 } SDL_bool;

typedef struct _SDL_Joystick SDL_Joystick;
typedef struct _SDL_GameController SDL_GameController;
typedef struct SDL_RWops SDL_RWops;

typedef struct {
    Uint8 data[16];
} SDL_JoystickGUID;

// Only drained, never looked at: room and alignment of SDL2's event union.
typedef union alignas(8) {
    Uint32 type;
    Uint8 padding[56];
} SDL_Event;

enum {
    SDL_INIT_JOYSTICK = 0x00000200u,
    SDL_INIT_GAMECONTROLLER = 0x00002000u,
    SDL_INIT_EVENTS = 0x00004000u,
};

enum { SDL_HAT_UP = 0x01, SDL_HAT_RIGHT = 0x02, SDL_HAT_DOWN = 0x04, SDL_HAT_LEFT = 0x08 };

typedef enum {
    SDL_CONTROLLER_AXIS_LEFTX = 0,
    SDL_CONTROLLER_AXIS_LEFTY = 1,
} SDL_GameControllerAxis;

typedef enum {
    SDL_CONTROLLER_BUTTON_A = 0,
    SDL_CONTROLLER_BUTTON_B = 1,
    SDL_CONTROLLER_BUTTON_X = 2,
    SDL_CONTROLLER_BUTTON_Y = 3,
    SDL_CONTROLLER_BUTTON_BACK = 4,
    SDL_CONTROLLER_BUTTON_GUIDE = 5,
    SDL_CONTROLLER_BUTTON_START = 6,
    SDL_CONTROLLER_BUTTON_DPAD_UP = 11,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN = 12,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT = 13,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT = 14,
} SDL_GameControllerButton;

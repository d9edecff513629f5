// Game-controller input through SDL2: at most one device open at a time
// (the preferred one by path, or the first connected when no preference is
// set), read into the eleven actions of the program. Devices SDL knows as
// game controllers use its standard names; other joysticks raw button
// numbers. Every action can be bound to a raw button.
#pragma once
#include <cstdint>
#include "app/loop_input.h"

enum {
    PAD_DEVICES_MAX = 32,      // devices listed and tried
    PAD_PATH_BYTES = 512,      // UTF-8 path with its terminator
    PAD_NAME_UNITS = 180,      // UTF-16 name with its terminator
    PAD_GUID_BYTES = 33,       // 32 hexadecimal digits and the terminator
};

// One connected device.
struct pad_device {
    int index;                    // SDL device index
    int is_controller;            // 1 when SDL knows it as a game controller
    char guid[PAD_GUID_BYTES];
    char path[PAD_PATH_BYTES];    // SDL's device path; the GUID text when SDL has none
    char16_t name[PAD_NAME_UNITS];  // "Controle Conectado" when SDL has none
};

// Starts SDL's joystick, game-controller and event subsystems once, with
// the mapping database "assets/gamecontrollerdb.txt" under SDL's base path
// when present. False when SDL is absent or does not start: the program
// then plays with the keyboard alone.
bool input_init();

// Closes the open device and stops SDL input.
void input_close();

// Fills up to capacity records, one per connected device; 0 when SDL input
// is not running.
int input_devices(pad_device* out, int capacity);

// The preferred device by path (null or empty: the first connected). Closes
// the open device; the next input_update opens one by the new preference.
void input_select(const char* path);
const char* input_preferred();

// Drains SDL's events, notices an unplugged device and, with none open,
// opens the first connected device that the preference allows.
void input_update();

// Raw button per action slot (B, A, Select, Start, Up, Down, Left, Right,
// Turbo B, Turbo A, Menu); -1: the action's default button.
void input_configure(const int32_t bindings[11]);

// Stick dead zone in percent, clamped to 5..80.
void input_set_deadzone(int percent);
int input_deadzone();

// The open device's actions; all zero without one.
void input_read(pad_state* out);

// The open device's name; "Nenhum controle conectado" without one.
const char16_t* input_name();

// Raw buttons of the open device; 0 without one.
int input_button_count();

// The lowest-numbered raw button held on the open device; -1 for none.
int input_first_pressed();

// The label of a slot's default button (at most cap units with the
// terminator); returns its length.
int input_default_label(int slot, char16_t* out, int cap);

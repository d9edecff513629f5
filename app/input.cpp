/*
 * Keeps at most one SDL joystick open at a time, possibly opened as a game controller, and turns
 * its state into the program's pad_state actions. input_init loads SDL through sdl_api and starts
 * the subsystems. input_update, called repeatedly, pumps events, drops an unplugged device and
 * opens another by the stored path preference. input_read then combines stick, hat, D-pad and
 * buttons, with raw bindings from input_configure taking precedence over the SLOTS defaults. All
 * state is file-static, and SDL devices are touched only after input_init has succeeded.
 */
#include "app/input.h"
#include <cstdio>
#include <cstring>
#include "app/sdl_api.h"
#include "app/text.h"

static const char16_t NO_DEVICE[] = u"Nenhum controle conectado";
static const char16_t UNNAMED[] = u"Controle Conectado";

// What each action slot sets, its default on a game controller and on a
// plain joystick (-1: none), and the label of the game-controller default.
struct slot_info {
    int held;  // pad_state held bit; 0 for the Menu action
    SDL_GameControllerButton controller;
    int raw;
    const char16_t* label;
};
// Indexed by action slot, in the order input_configure and input_default_label use. A raw value of
// -1 leaves the direction slots without a plain-joystick default button.
static const slot_info SLOTS[11] = {
    {PAD_B, SDL_CONTROLLER_BUTTON_X, 2, u"X / Quadrado (Boto B)"},
    {PAD_A, SDL_CONTROLLER_BUTTON_A, 0, u"A / Cruz (Boto A)"},
    {PAD_SELECT, SDL_CONTROLLER_BUTTON_BACK, 6, u"Back / Share (Select)"},
    {PAD_START, SDL_CONTROLLER_BUTTON_START, 7, u"Start / Options (Start)"},
    {PAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, -1, u"D-Pad Cima"},
    {PAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, u"D-Pad Baixo"},
    {PAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, u"D-Pad Esquerda"},
    {PAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, u"D-Pad Direita"},
    {PAD_TURBO_B, SDL_CONTROLLER_BUTTON_Y, 3, u"Y / Tringulo (Turbo B)"},
    {PAD_TURBO_A, SDL_CONTROLLER_BUTTON_B, 1, u"B / Círculo (Turbo A)"},
    {0, SDL_CONTROLLER_BUTTON_GUIDE, 8, u"Guide / Home (Menu)"},
};
// The Menu slot has no held bit; input_read reports it as PAD_MENU in a field of its own.
enum { SLOT_MENU = 10 };

static const Uint32 SUBSYSTEMS = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

static bool initialized;
static SDL_Joystick* joystick;
static SDL_GameController* controller;
static char preference[PAD_PATH_BYTES];
// Starts equal to NO_DEVICE, which close_device copies back.
static char16_t current_name[PAD_NAME_UNITS] = u"Nenhum controle conectado";
// -1 in a slot means that slot's default button from SLOTS applies.
static int bindings[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static int deadzone = 25;

bool input_init()
{
    if (initialized)
        return true;
    if (!sdl_api_open())
        return false;
    const sdl_api* s = sdl_functions;
    // The hints are set before the subsystems start, so SDL sees them at init.
    static const char* const HINTS[] = {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "SDL_JOYSTICK_HIDAPI",
                                        "SDL_JOYSTICK_HIDAPI_PS4", "SDL_JOYSTICK_HIDAPI_PS5",
                                        "SDL_JOYSTICK_HIDAPI_SWITCH"};
    for (const char* h : HINTS)
        s->SetHint(h, "1");
    if (s->InitSubSystem(SUBSYSTEMS) != 0) {
        sdl_api_close();
        return false;
    }
    s->SetHint("SDL_JOYSTICK_HIDAPI", "1");
    if (char* base = s->GetBasePath()) {
        char file[PAD_PATH_BYTES + 64];
        int n = std::snprintf(file, sizeof file, "%sassets/gamecontrollerdb.txt", base);
        // The base path string is SDL's and is released with its own free.
        s->free(base);
        // A base path too long for the buffer names no file of ours.
        if (n > 0 && size_t(n) < sizeof file)
            if (SDL_RWops* rw = s->RWFromFile(file, "rb"))
                s->GameControllerAddMappingsFromRW(rw, 1);
    }
    // A missing mapping file does not stop init.
    initialized = true;
    return true;
}

static void close_device()
{
    // A controller owns its joystick, so only one of the two is closed.
    if (controller)
        sdl_functions->GameControllerClose(controller);
    else if (joystick)
        sdl_functions->JoystickClose(joystick);
    controller = nullptr;
    joystick = nullptr;
    text_copy_utf16(current_name, PAD_NAME_UNITS, NO_DEVICE);
}

void input_close()
{
    if (!initialized)
        return;
    close_device();
    sdl_functions->QuitSubSystem(SUBSYSTEMS);
    initialized = false;
    sdl_api_close();
}

int input_devices(pad_device* out, int capacity)
{
    if (!initialized || capacity <= 0)
        return 0;
    const sdl_api* s = sdl_functions;
    int n = s->NumJoysticks(), count = 0;
    // Records follow SDL's device index order; devices beyond capacity are left out.
    for (int i = 0; i < n && count < capacity; i++) {
        pad_device* d = &out[count++];
        std::memset(d, 0, sizeof *d);
        d->index = i;
        d->is_controller = s->IsGameController(i) ? 1 : 0;
        s->JoystickGetGUIDString(s->JoystickGetDeviceGUID(i), d->guid, PAD_GUID_BYTES);
        const char* path = s->JoystickPathForIndex(i);
        // Falling back to the GUID text lets a device without a path still be chosen by
        // input_select.
        text_copy_utf8(d->path, PAD_PATH_BYTES, path && *path ? path : d->guid);
        const char* name = d->is_controller ? s->GameControllerNameForIndex(i) : s->JoystickNameForIndex(i);
        if (name && *name)
            text_utf8_to_utf16(name, d->name, PAD_NAME_UNITS);
        else
            text_copy_utf16(d->name, PAD_NAME_UNITS, UNNAMED);
    }
    return count;
}

void input_select(const char* path)
{
    text_copy_utf8(preference, PAD_PATH_BYTES, path ? path : "");
    // The switch takes effect on the next input_update.
    if (initialized)
        close_device();
}

const char* input_preferred() { return preference; }

// Opens the first listed device the preference allows; a device that does
// not open is passed over.
static void open_device()
{
    const sdl_api* s = sdl_functions;
    // Static, so the 32 records (tens of kilobytes) are not on the stack.
    static pad_device list[PAD_DEVICES_MAX];
    int n = input_devices(list, PAD_DEVICES_MAX);
    for (int i = 0; i < n; i++) {
        const pad_device& d = list[i];
        // An empty preference accepts the first device that opens; otherwise only a matching path
        // does.
        if (preference[0] && std::strcmp(d.path, preference) != 0)
            continue;
        if (d.is_controller) {
            SDL_GameController* c = s->GameControllerOpen(d.index);
            if (!c)
                continue;
            SDL_Joystick* j = s->GameControllerGetJoystick(c);
            // A controller without its joystick cannot be polled, so it is closed and the next
            // device is tried.
            if (!j) {
                s->GameControllerClose(c);
                continue;
            }
            controller = c;
            joystick = j;
        } else {
            joystick = s->JoystickOpen(d.index);
            if (!joystick)
                continue;
        }
        text_copy_utf16(current_name, PAD_NAME_UNITS, d.name);
        return;
    }
}

void input_update()
{
    if (!initialized)
        return;
    const sdl_api* s = sdl_functions;
    SDL_Event e;
    // Polling lets SDL refresh device state; the events themselves are discarded.
    while (s->PollEvent(&e)) {
    }
    if (joystick) {
        // A device that is still attached stays open; only an unplugged one is replaced.
        if (s->JoystickGetAttached(joystick))
            return;
        close_device();
    }
    // While no device is open every update tries again, so a newly plugged device is picked up.
    open_device();
}

void input_configure(const int32_t b[11])
{
    for (int i = 0; i < 11; i++)
        bindings[i] = b[i];
}

// Values are clamped: 3 becomes 5 and 90 becomes 80.
void input_set_deadzone(int percent) { deadzone = percent < 5 ? 5 : percent > 80 ? 80 : percent; }

int input_deadzone() { return deadzone; }

// A raw button held; a number outside the device's buttons reads as not held.
static bool raw_held(int button)
{
    // The bounds check also covers bindings beyond the buttons the device has.
    return button >= 0 && button < sdl_functions->JoystickNumButtons(joystick) &&
           sdl_functions->JoystickGetButton(joystick, button);
}

static bool slot_held(int slot)
{
    // A binding overrides both defaults. Otherwise a controller uses its standard button and a
    // plain joystick the raw number.
    if (bindings[slot] >= 0)
        return raw_held(bindings[slot]);
    if (controller)
        return sdl_functions->GameControllerGetButton(controller, SLOTS[slot].controller) != 0;
    return raw_held(SLOTS[slot].raw);
}

void input_read(pad_state* out)
{
    *out = pad_state{};
    if (!joystick)
        return;
    const sdl_api* s = sdl_functions;
    out->connected = 1;
    // Stick threshold in axis units: the default of 25 percent gives 25 * 32767 / 100 = 8191.
    int t = deadzone * 32767 / 100;
    int hat = s->JoystickNumHats(joystick) > 0 ? s->JoystickGetHat(joystick, 0) : 0;
    int x = 0, y = 0, held = 0;
    if (controller) {
        x = s->GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        y = s->GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
        // On a controller the D-pad directions come from its standard buttons.
        for (int slot = 4; slot <= 7; slot++)
            if (s->GameControllerGetButton(controller, SLOTS[slot].controller))
                held |= SLOTS[slot].held;
    } else {
        int axes = s->JoystickNumAxes(joystick);
        x = axes > 0 ? s->JoystickGetAxis(joystick, 0) : 0;
        y = axes > 1 ? s->JoystickGetAxis(joystick, 1) : 0;
    }
    // The stick beyond the threshold and the hat set the same bits, so either one reports the
    // direction.
    if (y < -t || (hat & SDL_HAT_UP))
        held |= PAD_UP;
    if (y > t || (hat & SDL_HAT_DOWN))
        held |= PAD_DOWN;
    if (x < -t || (hat & SDL_HAT_LEFT))
        held |= PAD_LEFT;
    if (x > t || (hat & SDL_HAT_RIGHT))
        held |= PAD_RIGHT;
    // Direction slots bound to raw buttons add to the stick, hat and D-pad rather than replacing
    // them.
    for (int slot = 4; slot <= 7; slot++)
        if (bindings[slot] >= 0 && raw_held(bindings[slot]))
            held |= SLOTS[slot].held;
    // The six button slots: B, A, Select, Start, Turbo B and Turbo A.
    static const int BUTTON_SLOTS[] = {0, 1, 2, 3, 8, 9};
    for (int slot : BUTTON_SLOTS)
        if (slot_held(slot))
            held |= SLOTS[slot].held;
    out->held = held;
    out->menu = slot_held(SLOT_MENU) ? PAD_MENU : 0;
}

const char16_t* input_name() { return current_name; }

int input_button_count() { return joystick ? sdl_functions->JoystickNumButtons(joystick) : 0; }

int input_first_pressed()
{
    if (!joystick)
        return -1;
    int n = sdl_functions->JoystickNumButtons(joystick);
    for (int b = 0; b < n; b++)
        if (sdl_functions->JoystickGetButton(joystick, b))
            return b;
    return -1;
}

int input_default_label(int slot, char16_t* out, int cap)
{
    if (cap <= 0)
        return 0;
    bool known = slot >= 0 && slot < 11;
    // The four direction slots share one label, with or without a device.
    if (slot >= 4 && slot <= 7)
        return int(text_copy_utf16(out, size_t(cap), u"Direcional / Analgico"));
    // Without an open device a fixed label is returned.
    if (!joystick)
        return int(text_copy_utf16(out, size_t(cap), u"Automtico"));
    if (!controller) {
        char text[32];
        // A plain joystick shows the raw default number; an unknown slot shows -1.
        std::snprintf(text, sizeof text, "Boto fsico %d", known ? SLOTS[slot].raw : -1);
        return int(text_ascii_to_utf16(out, size_t(cap), text));
    }
    return int(text_copy_utf16(out, size_t(cap), known ? SLOTS[slot].label : u"Boto"));
}

// A stand-in SDL2.dll for the Windows tests: exports every function the
// controller input loads, with devices and their state described by a
// script file that is read again at every event poll, so a test plugs,
// unplugs and presses by rewriting it. It logs hints, start and stop, the
// mapping database it was asked to open, and devices opened and closed.
//   FAKE_SDL_SCRIPT  the script file; its lines:
//     fail_init                     initialisation fails
//     base TEXT                     the base path (none: null)
//     device C AXES BUTTONS HATS PATH NAME
//                                   one device, C 1 for a game controller;
//                                   PATH or NAME "-" for none, NAME "=" for empty
//     button DEVICE B...            raw buttons held on the script's DEVICE-th device
//     axis DEVICE I VALUE           raw axis value
//     hat DEVICE VALUE              hat 0
//   FAKE_SDL_LOG     the log file, appended to
// A game controller's buttons and axes are its raw ones of the same number.
// Built once more with FAKE_SDL_INCOMPLETE, without one function.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/sdl_decl.h"

// Exports SDL2 functions with C linkage that answer from s_script, which load_script rebuilds from
// the FAKE_SDL_SCRIPT file on each SDL_InitSubSystem and SDL_PollEvent call. Devices are addressed
// by script index when counted and opened. An opened SDL_Joystick or SDL_GameController is a
// pointer into s_joysticks or s_controllers that holds the device's key, and each later query
// looks the device up again by that key in the current script. Rewriting the script therefore
// moves, changes or removes the device behind an open handle. log_line reopens FAKE_SDL_LOG for
// every line it appends.
#define EXPORT extern "C" __declspec(dllexport)

namespace {

// Caps on devices per script and on button numbers; axes are capped separately at 16.
enum { MAX_DEVICES = 32, MAX_BUTTONS = 64 };

// controller is the script's C flag, and the three counts are what the Num queries report. axis
// keeps the first 16 axis values and held the pressed buttons.
struct device {
    int controller, axes, buttons, hats;
    char path[256];
    char name[256];
    bool has_path, has_name;
    int axis[16];
    bool held[MAX_BUTTONS];
    int hat;
};

// Zeroed at each load, so anything the script leaves out is off and a missing file means no
// devices.
struct script {
    bool fail_init;
    bool has_base;
    char base[512];
    int count;
    device devices[MAX_DEVICES];
};
script s_script;

// An open handle: the device's path, so a replugged device is the same one.
struct handle {
    bool open;
    char path[256];
};
// Slots are indexed by the device's position when opened; a controller's joystick sits at the same
// index.
handle s_joysticks[MAX_DEVICES];
handle s_controllers[MAX_DEVICES];

bool env(const char* name, char* out, DWORD size)
{
    DWORD n = GetEnvironmentVariableA(name, out, size);
    // GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when the
    // buffer is too small. Both count as absent.
    return n > 0 && n < size;
}

void log_line(const char* format, const char* a = "", unsigned b = 0)
{
    char file[1024];
    if (!env("FAKE_SDL_LOG", file, sizeof file))
        return;
    FILE* f = std::fopen(file, "ab");
    if (!f)
        return;
    // The format always receives a string, then an unsigned number. Callers with only a number
    // pass "" into an empty %s, as in "init%s 0x%X".
    std::fprintf(f, format, a, b);
    std::fputc('\n', f);
    std::fclose(f);
}

void load_script()
{
    std::memset(&s_script, 0, sizeof s_script);
    char file[1024];
    if (!env("FAKE_SDL_SCRIPT", file, sizeof file))
        return;
    FILE* f = std::fopen(file, "r");
    if (!f)
        return;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        // Strips the line ending so the last field and the name carry no CR or LF.
        line[std::strcspn(line, "\r\n")] = 0;
        char word[32] = "";
        int used = 0;
        // %n stores the offset past the word and the spaces after it. Blank lines match nothing
        // and are skipped.
        if (std::sscanf(line, "%31s %n", word, &used) < 1)
            continue;
        const char* rest = line + used;
        device* devs = s_script.devices;
        if (!std::strcmp(word, "fail_init")) {
            s_script.fail_init = true;
        } else if (!std::strcmp(word, "base")) {
            s_script.has_base = true;
            std::snprintf(s_script.base, sizeof s_script.base, "%s", rest);
        } else if (!std::strcmp(word, "device") && s_script.count < MAX_DEVICES) {
            device* d = &devs[s_script.count];
            int name_at = 0;
            // Needs all five fields. The name is the rest of the line after the path, spaces
            // included: "device 1 4 8 1 p Pad Two" gives name "Pad Two". A short line is not
            // counted, so later device numbers count only accepted devices.
            if (std::sscanf(rest, "%d %d %d %d %255s %n", &d->controller, &d->axes, &d->buttons, &d->hats, d->path,
                            &name_at) < 5)
                continue;
            d->has_path = std::strcmp(d->path, "-") != 0;
            std::snprintf(d->name, sizeof d->name, "%s", rest + name_at);
            d->has_name = std::strcmp(d->name, "-") != 0;
            // "=" leaves has_name set with an empty name; "-" clears has_name.
            if (!std::strcmp(d->name, "="))
                d->name[0] = 0;
            s_script.count++;
        } else if (!std::strcmp(word, "button")) {
            int dev = -1, b = 0, n = 0;
            if (std::sscanf(rest, "%d %n", &dev, &n) < 1 || dev < 0 || dev >= s_script.count)
                continue;
            // Reads button numbers until no integer follows; numbers outside 0 to 63 are dropped.
            for (rest += n; std::sscanf(rest, "%d %n", &b, &n) == 1; rest += n)
                if (b >= 0 && b < MAX_BUTTONS)
                    devs[dev].held[b] = true;
        } else if (!std::strcmp(word, "axis")) {
            int dev = -1, i = 0, v = 0;
            // An axis line with an index outside 0 to 15 or an unknown device is ignored.
            if (std::sscanf(rest, "%d %d %d", &dev, &i, &v) == 3 && dev >= 0 && dev < s_script.count && i >= 0 &&
                i < 16)
                devs[dev].axis[i] = v;
        } else if (!std::strcmp(word, "hat")) {
            int dev = -1, v = 0;
            if (std::sscanf(rest, "%d %d", &dev, &v) == 2 && dev >= 0 && dev < s_script.count)
                devs[dev].hat = v;
        }
    }
    std::fclose(f);
}

// Null for any index outside the current script's devices.
const device* at(int index) { return index >= 0 && index < s_script.count ? &s_script.devices[index] : nullptr; }

// A device's path as the handles keep it: its own, else its position.
void key_of(int index, char out[256])
{
    const device* d = at(index);
    if (d->has_path)
        std::snprintf(out, 256, "%s", d->path);
    else
        std::snprintf(out, 256, "#%d", index);
}

// Linear search; when two devices share a key, the first one wins.
const device* find(const handle* h)
{
    char key[256];
    for (int i = 0; i < s_script.count; i++) {
        key_of(i, key);
        if (!std::strcmp(key, h->path))
            return &s_script.devices[i];
    }
    return nullptr;
}

// Opening the same index again reuses its slot, rewrites the key and logs another open.
handle* open_handle(handle* table, int index)
{
    if (!at(index))
        return nullptr;
    handle* h = &table[index];
    h->open = true;
    key_of(index, h->path);
    log_line("open-device %s", h->path);
    return h;
}

void close_handle(handle* h)
{
    // Only a close of an open slot is logged, so a second close writes nothing.
    if (h->open)
        log_line("close-device %s", h->path);
    h->open = false;
}

const device* joystick_device(SDL_Joystick* j) { return find(reinterpret_cast<handle*>(j)); }

const device* controller_device(SDL_GameController* c) { return find(reinterpret_cast<handle*>(c)); }

}  // namespace

EXPORT SDL_bool SDL_SetHint(const char* name, const char* value)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s=%s", name, value);
    log_line("hint %s", text);
    return SDL_TRUE;
}

EXPORT int SDL_InitSubSystem(Uint32 flags)
{
    load_script();
    // "" fills the empty %s so the flags reach %X.
    log_line("init%s 0x%X", "", flags);
    return s_script.fail_init ? -1 : 0;
}

EXPORT void SDL_QuitSubSystem(Uint32 flags) { log_line("quit%s 0x%X", "", flags); }

EXPORT char* SDL_GetBasePath(void)
{
    if (!s_script.has_base)
        return nullptr;
    // A malloc copy, which the caller releases through SDL_free.
    char* copy = static_cast<char*>(std::malloc(std::strlen(s_script.base) + 1));
    std::strcpy(copy, s_script.base);
    return copy;
}

EXPORT void SDL_free(void* p) { std::free(p); }

// Its address is the non-null handle SDL_RWFromFile returns. The file is opened and closed only to
// see whether it opens in the given mode.
static int s_rw;

EXPORT SDL_RWops* SDL_RWFromFile(const char* file, const char* mode)
{
    log_line("open %s", file);
    FILE* f = std::fopen(file, mode);
    if (!f)
        return nullptr;
    std::fclose(f);
    return reinterpret_cast<SDL_RWops*>(&s_rw);
}

EXPORT int SDL_GameControllerAddMappingsFromRW(SDL_RWops* rw, int freerw)
{
    // Logs 1 only for a non-null rw with freerw 1, and reports success either way.
    log_line("mappings%s %u", "", unsigned(rw != nullptr && freerw == 1));
    return 0;
}

EXPORT int SDL_NumJoysticks(void) { return s_script.count; }

EXPORT SDL_bool SDL_IsGameController(int index)
{
    const device* d = at(index);
    return d && d->controller ? SDL_TRUE : SDL_FALSE;
}

EXPORT SDL_JoystickGUID SDL_JoystickGetDeviceGUID(int index)
{
    SDL_JoystickGUID g = {};
    g.data[0] = 0x03;
    // The GUID bytes are 0x03 first and index + 1 last, with zeros between. Index 0 gives the
    // string 03000000000000000000000000000001.
    g.data[15] = Uint8(index + 1);
    return g;
}

EXPORT void SDL_JoystickGetGUIDString(SDL_JoystickGUID guid, char* text, int size)
{
    char hex[33];
    for (int i = 0; i < 16; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", guid.data[i]);
    // Cut to size - 1 characters by snprintf.
    std::snprintf(text, size_t(size), "%s", hex);
}

EXPORT const char* SDL_JoystickPathForIndex(int index)
{
    const device* d = at(index);
    return d && d->has_path ? d->path : nullptr;
}

EXPORT const char* SDL_GameControllerNameForIndex(int index)
{
    const device* d = at(index);
    // Only a game controller has a controller name.
    return d && d->controller && d->has_name ? d->name : nullptr;
}

EXPORT const char* SDL_JoystickNameForIndex(int index)
{
    const device* d = at(index);
    return d && d->has_name ? d->name : nullptr;
}

EXPORT SDL_GameController* SDL_GameControllerOpen(int index)
{
    const device* d = at(index);
    if (!d || !d->controller)
        return nullptr;
    // Also marks the joystick slot at the same index open with the same key, without a log line,
    // so SDL_GameControllerGetJoystick has a slot to return.
    handle* j = &s_joysticks[index];
    j->open = true;
    key_of(index, j->path);
    return reinterpret_cast<SDL_GameController*>(open_handle(s_controllers, index));
}

EXPORT SDL_Joystick* SDL_GameControllerGetJoystick(SDL_GameController* c)
{
    // Finds the joystick slot by the controller handle's offset into s_controllers.
    return reinterpret_cast<SDL_Joystick*>(&s_joysticks[reinterpret_cast<handle*>(c) - s_controllers]);
}

EXPORT void SDL_GameControllerClose(SDL_GameController* c)
{
    handle* h = reinterpret_cast<handle*>(c);
    close_handle(h);
    // Closes the paired joystick slot too; only the controller close is logged.
    s_joysticks[h - s_controllers].open = false;
}

EXPORT SDL_Joystick* SDL_JoystickOpen(int index) { return reinterpret_cast<SDL_Joystick*>(open_handle(s_joysticks, index)); }

EXPORT void SDL_JoystickClose(SDL_Joystick* j) { close_handle(reinterpret_cast<handle*>(j)); }

// Attached while the current script still has a device with the handle's key.
EXPORT SDL_bool SDL_JoystickGetAttached(SDL_Joystick* j) { return joystick_device(j) ? SDL_TRUE : SDL_FALSE; }

EXPORT int SDL_PollEvent(SDL_Event*)
{
    // Rereads the script on each poll and never reports an event.
    load_script();
    return 0;
}

EXPORT int SDL_JoystickNumAxes(SDL_Joystick* j)
{
    const device* d = joystick_device(j);
    return d ? d->axes : 0;
}

EXPORT int SDL_JoystickNumButtons(SDL_Joystick* j)
{
    const device* d = joystick_device(j);
    return d ? d->buttons : 0;
}

EXPORT int SDL_JoystickNumHats(SDL_Joystick* j)
{
    const device* d = joystick_device(j);
    return d ? d->hats : 0;
}

EXPORT Sint16 SDL_JoystickGetAxis(SDL_Joystick* j, int axis)
{
    const device* d = joystick_device(j);
    // Axes past 16 read 0 whatever the device's axis count. Values are cut to Sint16.
    return d && axis >= 0 && axis < 16 ? Sint16(d->axis[axis]) : 0;
}

EXPORT Uint8 SDL_JoystickGetHat(SDL_Joystick* j, int hat)
{
    const device* d = joystick_device(j);
    // Only hat 0 has a value.
    return d && hat == 0 ? Uint8(d->hat) : 0;
}

#ifndef FAKE_SDL_INCOMPLETE
// Absent when FAKE_SDL_INCOMPLETE is defined.
EXPORT Uint8 SDL_JoystickGetButton(SDL_Joystick* j, int b)
{
    const device* d = joystick_device(j);
    return d && b >= 0 && b < MAX_BUTTONS && d->held[b];
}
#endif

EXPORT Sint16 SDL_GameControllerGetAxis(SDL_GameController* c, SDL_GameControllerAxis a)
{
    const device* d = controller_device(c);
    // The same range checks as the raw reads, applied to the controller's axis or button number.
    return d && int(a) >= 0 && int(a) < 16 ? Sint16(d->axis[a]) : 0;
}

EXPORT Uint8 SDL_GameControllerGetButton(SDL_GameController* c, SDL_GameControllerButton b)
{
    const device* d = controller_device(c);
    return d && int(b) >= 0 && int(b) < MAX_BUTTONS && d->held[b];
}

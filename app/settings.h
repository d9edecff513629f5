// The preferences record and config.ini: defaults, ranges, the decimal text
// form of the profile file, and (on Windows) the private-profile calls.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    CFG_ACTIONS = 11,             // keys and controller buttons per action
    CFG_DEVICE_BYTES = 512,       // UTF-8 controller path with its terminator
    CFG_AUDIO_NAME_UNITS = 128,   // UTF-16 wave device name with its terminator
    CFG_PATH_UNITS = 32768,       // UTF-16 path with its terminator
};

// Plain data, copied whole by assignment (the settings page edits a copy).
struct cfg_state {
    int32_t keys[CFG_ACTIONS];     // virtual-key codes: Up Down Left Right B A Select Start TurboB TurboA Menu
    char device[CFG_DEVICE_BYTES]; // preferred controller path; empty: the first one connected
    int32_t buttons[CFG_ACTIONS];  // raw buttons: B A Select Start Up Down Left Right TurboB TurboA Menu; -1 default
    int32_t deadzone;              // 5..80 percent
    int32_t resolution;            // 0..4: 960x720, 1024x768, 1280x720, 1600x900, 1920x1080
    int32_t aspect;                // 0 4:3, 1 16:15, 2 16:9
    int32_t scale;                 // 0 fit, 1 integer, 2 crop and fill
    int32_t filter;                // 0 sharp, 1 smooth
    int32_t scanlines;             // 0 off, 1 soft, 2 marked
    int32_t brightness;            // 50..150 percent
    int32_t fullscreen;            // 0 or 1
    int32_t volume;                // 0..100 percent
    int32_t muted;                 // 0 or 1
    int32_t sample_rate;           // 44100, 48000 or 96000
    int32_t stereo;                // stored and kept; the output is always mono on both channels
    int32_t latency;               // 0..2: a start-up reserve of 2, 4 or 6 buffers
    char16_t audio_device_name[CFG_AUDIO_NAME_UNITS];
};
static_assert(sizeof(cfg_state) == 908, "the preferences record has one layout on every target");

extern cfg_state cfg;

// The wave device name that no device bears, so it always means the default.
extern const char16_t CFG_DEFAULT_AUDIO_DEVICE[];

// Profile-file access. read: true and the value (at most cap units, cut) when
// the key exists, false when it does not. write: creates the file and the
// section when absent and replaces the key's line when present.
struct cfg_profile {
    void* ctx;
    bool (*read)(void* ctx, const char* section, const char* key, char16_t* out, size_t cap);
    bool (*write)(void* ctx, const char* section, const char* key, const char16_t* value);
};

void preferences_defaults(cfg_state* c);

// Defaults, then every key of the file, each clamped into its range.
void preferences_read(cfg_state* c, const cfg_profile* p);

// Every key except "app"/"rom", in file order, values as they are; false
// when a write failed (the rest are still made).
bool preferences_write(const cfg_state* c, const cfg_profile* p);

// A present value read as a signed decimal integer: leading blanks, an
// optional sign, the digits up to the first other character (none: 0),
// saturated to the 32-bit range.
int32_t profile_parse_int(const char16_t* text);

#ifdef _WIN32
// config.ini through the private-profile functions, which read a file in the
// ANSI code page or in UTF-16.
void preferences_load(cfg_state* c, const wchar_t* ini_path);

// Writes the whole file beside config.ini as "config.ini.tmp": first every
// line of the old file, then "app"/"rom" (the path of the last accepted ROM;
// null keeps the stored one), then every key of the record; then moves it
// over config.ini. The new file is UTF-16LE with a byte-order mark, so text
// outside the ANSI code page survives. A crash or a power loss leaves the old
// file or the new one whole; a failed save leaves the old file as it was, removes the
// temporary file and gives false.
bool preferences_save(const cfg_state* c, const wchar_t* ini_path, const wchar_t* rom_path);

// "app"/"rom" as stored, empty text when absent.
void preferences_load_rom(const wchar_t* ini_path, wchar_t* out, size_t cap);
#endif

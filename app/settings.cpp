/*
 * Holds the global preferences record and converts it to and from a profile reached only through
 * cfg_profile's read and write callbacks. Reading starts from defaults and replaces each field
 * found, clamped into its range; writing puts every field back as decimal or text in a fixed
 * order. The single-number fields share one table of offsets, kinds and ranges, so reading and
 * writing walk the same list and a new number needs a field and a table row.
 */
#include "app/settings.h"
#include <cstddef>
#include <cstdio>
#include <cstring>
#include "app/text.h"

cfg_state cfg;

const char16_t CFG_DEFAULT_AUDIO_DEVICE[] = u"Padro do Sistema";

// One code per action, in the order of cfg_state::keys.
static const int32_t DEFAULT_KEYS[CFG_ACTIONS] = {
    0x26, 0x28, 0x25, 0x27, 0x5A, 0x58, 0x10, 0x0D, 0x41, 0x53, 0x1B};

void preferences_defaults(cfg_state* c)
{
    // Zeroing leaves device empty, meaning the first connected controller, and covers any field
    // not set below.
    std::memset(c, 0, sizeof *c);
    for (int i = 0; i < CFG_ACTIONS; i++) {
        c->keys[i] = DEFAULT_KEYS[i];
        // -1 marks the controller's default button for that action.
        c->buttons[i] = -1;
    }
    c->deadzone = 25;
    c->resolution = 2;
    c->aspect = 2;
    c->scale = 0;
    c->filter = 0;
    c->scanlines = 0;
    c->brightness = 100;
    c->fullscreen = 0;
    c->volume = 100;
    c->muted = 0;
    c->sample_rate = 48000;
    c->stereo = 1;
    c->latency = 1;
    text_copy_utf16(c->audio_device_name, CFG_AUDIO_NAME_UNITS, CFG_DEFAULT_AUDIO_DEVICE);
}

int32_t profile_parse_int(const char16_t* t)
{
    while (*t == u' ' || *t == u'\t')
        t++;
    bool negative = *t == u'-';
    if (*t == u'-' || *t == u'+')
        t++;
    int64_t v = 0;
    // Saturates at 2^31 while parsing, so long digit strings cannot overflow: "-99999999999" gives
    // INT32_MIN, "99999999999" gives INT32_MAX, and "abc" gives 0.
    for (; *t >= u'0' && *t <= u'9'; t++) {
        v = v * 10 + (*t - u'0');
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        v = -v;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// Longest text any key holds: a path of 32,767 characters.
static char16_t s_value[CFG_PATH_UNITS];

static int32_t read_int(const cfg_profile* p, const char* section, const char* key, int32_t fallback)
{
    // An absent key gives the fallback, which callers pass as the current default.
    if (!p->read(p->ctx, section, key, s_value, CFG_PATH_UNITS))
        return fallback;
    return profile_parse_int(s_value);
}

static int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The single-number keys after the key and button tables, in file order.
// FLAG: 1 when positive, else 0. RATE: clamped, then anything but the three
// output rates becomes 48000.
enum { CLAMP, FLAG, RATE };
struct number_key {
    const char* section;
    const char* key;
    // Byte offset of an int32_t field of cfg_state; number_field and number_value read every row's
    // field as int32_t.
    size_t offset;
    int kind;
    int32_t lo, hi;
};
static const number_key NUMBERS[] = {
    {"input", "deadzone", offsetof(cfg_state, deadzone), CLAMP, 5, 80},
    {"video", "resolution", offsetof(cfg_state, resolution), CLAMP, 0, 4},
    {"video", "aspect", offsetof(cfg_state, aspect), CLAMP, 0, 2},
    {"video", "scale", offsetof(cfg_state, scale), CLAMP, 0, 2},
    {"video", "filter", offsetof(cfg_state, filter), FLAG, 0, 1},
    {"video", "scanlines", offsetof(cfg_state, scanlines), CLAMP, 0, 2},
    {"video", "brightness", offsetof(cfg_state, brightness), CLAMP, 50, 150},
    {"video", "fullscreen", offsetof(cfg_state, fullscreen), FLAG, 0, 1},
    {"audio", "volume", offsetof(cfg_state, volume), CLAMP, 0, 100},
    {"audio", "muted", offsetof(cfg_state, muted), FLAG, 0, 1},
    {"audio", "sample_rate", offsetof(cfg_state, sample_rate), RATE, 44100, 96000},
    {"audio", "stereo", offsetof(cfg_state, stereo), FLAG, 0, 1},
    {"audio", "latency", offsetof(cfg_state, latency), CLAMP, 0, 2},
};

static int32_t* number_field(cfg_state* c, const number_key& k)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(c) + k.offset);
}

static int32_t number_value(const cfg_state* c, const number_key& k)
{
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(c) + k.offset);
}

// FLAG: "5" gives 1, "-3" gives 0. RATE: 50000 survives the clamp but is no output rate, so it
// becomes 48000; 100000 clamps to 96000.
static int32_t in_range(const number_key& k, int32_t v)
{
    if (k.kind == FLAG)
        return v > 0 ? 1 : 0;
    v = clamp(v, k.lo, k.hi);
    if (k.kind == RATE && v != 44100 && v != 48000 && v != 96000)
        v = 48000;
    return v;
}

void preferences_read(cfg_state* c, const cfg_profile* p)
{
    preferences_defaults(c);
    // Room for "button", an int of up to 11 characters and the terminator.
    char key[24];  // "button" and any int
    for (int i = 0; i < CFG_ACTIONS; i++) {
        std::snprintf(key, sizeof key, "key%d", i);
        // A key outside 1..254 or a button outside -1..255 is pulled to the nearer end.
        c->keys[i] = clamp(read_int(p, "input", key, c->keys[i]), 1, 254);
        std::snprintf(key, sizeof key, "button%d", i);
        c->buttons[i] = clamp(read_int(p, "input", key, c->buttons[i]), -1, 255);
    }
    // An absent device key keeps the empty default.
    if (p->read(p->ctx, "input", "device", s_value, CFG_DEVICE_BYTES))
        text_utf16_to_utf8(s_value, c->device, CFG_DEVICE_BYTES);
    for (const number_key& k : NUMBERS) {
        int32_t* f = number_field(c, k);
        *f = in_range(k, read_int(p, k.section, k.key, *f));
    }
    // Read with path capacity, then copied into the 128-unit name field.
    if (p->read(p->ctx, "audio", "device", s_value, CFG_PATH_UNITS))
        text_copy_utf16(c->audio_device_name, CFG_AUDIO_NAME_UNITS, s_value);
}

static bool write_int(const cfg_profile* p, const char* section, const char* key, int32_t v)
{
    char digits[16];
    char16_t text[16];
    // 16 characters hold any int32_t, such as "-2147483648" with its terminator.
    std::snprintf(digits, sizeof digits, "%d", int(v));
    text_ascii_to_utf16(text, 16, digits);
    return p->write(p->ctx, section, key, text);
}

bool preferences_write(const cfg_state* c, const cfg_profile* p)
{
    // Each write runs even after a failure; the result is false if any one failed.
    bool ok = true;
    char key[24];  // "button" and any int
    for (int i = 0; i < CFG_ACTIONS; i++) {
        std::snprintf(key, sizeof key, "key%d", i);
        ok &= write_int(p, "input", key, c->keys[i]);
    }
    // All keys are written before all buttons, whereas reading alternates them per action.
    for (int i = 0; i < CFG_ACTIONS; i++) {
        std::snprintf(key, sizeof key, "button%d", i);
        ok &= write_int(p, "input", key, c->buttons[i]);
    }
    char16_t device[CFG_DEVICE_BYTES];
    text_utf8_to_utf16(c->device, device, CFG_DEVICE_BYTES);
    ok &= p->write(p->ctx, "input", "device", device);
    for (const number_key& k : NUMBERS)
        ok &= write_int(p, k.section, k.key, number_value(c, k));
    ok &= p->write(p->ctx, "audio", "device", c->audio_device_name);
    return ok;
}

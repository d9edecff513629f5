/*
 * Builds one of two preferences records with a ROM path, picked by the low bit of which: each
 * starts from preferences_defaults and every written field, the device names and the path then
 * take values that differ between the two, so a file from one can be told apart from the other.
 */
#include "tests/app/settings_pair.h"
#include <cstring>

settings_version settings_pair(int which)
{
    settings_version v;
    cfg_state& c = v.record;
    preferences_defaults(&c);
    const int32_t odd = which & 1;
    for (int i = 0; i < CFG_ACTIONS; i++) {
        // Keys count up from 0x41 or 0x61 and buttons from 0 or 20, so each of the slots differs
        // between the two versions.
        c.keys[i] = (odd ? 0x61 : 0x41) + i;
        c.buttons[i] = (odd ? 20 : 0) + i;
    }
    std::strcpy(c.device, odd ? "pad \xE4\xB8\xAD 1" : "pad \xD0\x96 0");
    c.deadzone = odd ? 70 : 30;
    c.resolution = odd ? 4 : 0;
    c.aspect = odd ? 1 : 0;
    c.scale = odd ? 2 : 1;
    c.filter = 1 - odd;
    c.scanlines = odd ? 2 : 1;
    c.brightness = odd ? 140 : 60;
    c.fullscreen = odd;
    c.volume = odd ? 90 : 10;
    c.muted = 1 - odd;
    c.sample_rate = odd ? 96000 : 44100;
    c.stereo = odd;
    c.latency = odd ? 2 : 0;
    const char16_t* name = odd ? u"Fones \u4E2D\u6587" : u"Alto-falantes \u03A9";
    std::memcpy(c.audio_device_name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof *name);
    v.rom = odd ? L"D:\\\x6E38\x620F\\\x30B2\x30FC\x30E0 \xD83C\xDFAE.nes"
                : L"C:\\jogos\\\x0416\x0443\x0440\x043D\x0430\x043B.nes";
    return v;
}

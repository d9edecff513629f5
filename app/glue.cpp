// The glue between the front end and the runtime.
#include "app/glue.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/text.h"
#include "game/enemies.h"
#include "game/wide.h"
#include "oxlo_identity.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/checksum.h"
#include "runtime/core/file_replace.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/services/state.h"

// The one accepted dump: header, 256 KB PRG ROM, 128 KB CHR ROM.
static constexpr size_t ROM_HEADER = 16;
// 16 + 262144 + 131072 bytes; load_file reads only a file of exactly this size.
static constexpr size_t ROM_SIZE = 393232;
static_assert(ROM_SIZE == OXLO_ROM_SIZE, "the view reads the same image");
// Largest save-state file load_state_file reads, 64 MiB.
static constexpr int64_t STATE_MAX = 64ll * 1024 * 1024;
static constexpr size_t HOST_SIZE = 8;
// Sizes the stack buffer in glue_get_audio_samples, so one call returns at most 4096 stereo
// values.
static constexpr int AUDIO_BLOCK = 2048;   // mono samples per call

// Set once a dump passes load_file; reset, stepping, audio output and states all check it first.
static bool loaded;
static bool rom_crc;
// Frames stepped since the last reset; also the whole content of a save state's host section.
static uint64_t frames;
// Last byte given to glue_set_pad1, reported back by glue_get_pad1.
static uint8_t pad1;
static bool widescreen;
// Kept across ROM loads and applied by every glue_reset.
static int sample_rate = 48000;
// Registered with the state service when a ROM is accepted, so saved states carry the frame
// counter.
static const cyc_state_host host = {save_host, load_host};

static uint32_t crc32(const uint8_t *data, size_t size) { return hw_crc32(0, data, size); }

// ---- Files ----

// Valid UTF-8 only: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
static bool valid_utf8(const char *text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        const unsigned c = *s;
        int more;
        unsigned code;
        if (c < 0x80) {
            s++;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07;
        } else {
            // Bytes 0x80..0xC1 (stray continuation bytes and overlong two-byte leads) and 0xF5
            // upward are never valid leads.
            return false;
        }
        for (int i = 1; i <= more; i++) {
            // The terminator fails this test too, so a sequence cut short by the end of the text
            // is rejected without reading past it.
            if ((s[i] & 0xC0) != 0x80) return false;
            code = code << 6 | (s[i] & 0x3F);
        }
        // Rejects overlong and surrogate forms: E0 80 80 decodes to 0, below 0x800; ED A0 80 to
        // 0xD800; F4 90 80 80 to 0x110000.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        s += more + 1;
    }
    return true;
}

// UTF-8 text as UTF-16; false for text that is not valid UTF-8 or empty.
static bool widen(const char *text, std::u16string *out) {
    if (!valid_utf8(text) || !*text) return false;
    // One UTF-16 unit per UTF-8 byte plus a terminator is always enough, since no character takes
    // more units than bytes.
    out->assign(std::strlen(text) + 1, u'\0');
    const size_t n = text_utf8_to_utf16(text, out->data(), out->size());
    out->resize(n);
    return n > 0;
}

#ifndef _WIN32
// UTF-16 as the UTF-8 the file system takes here.
static std::string narrow(const char16_t *text) {
    // Three bytes per UTF-16 unit covers the worst case: a BMP character needs at most 3, and a
    // surrogate pair needs 4 for its 2 units.
    std::string out(text_len16(text) * 3 + 1, '\0');
    out.resize(text_utf16_to_utf8(text, out.data(), out.size()));
    return out;
}
#endif

FILE *quillorn_wfopen(const char16_t *path, const char16_t *mode) {
    if (!path || !mode) return nullptr;
#ifdef _WIN32
    // char16_t and wchar_t are both UTF-16 on Windows, so the text passes straight through.
    return _wfopen(reinterpret_cast<const wchar_t *>(path), reinterpret_cast<const wchar_t *>(mode));
#else
    return std::fopen(narrow(path).c_str(), narrow(mode).c_str());
#endif
}

FILE *quillorn_fopen_utf8(const char *path, const char *mode) {
    if (!path || !mode) return nullptr;
    std::u16string wide_path, wide_mode;
    // Both conversions must succeed, so an empty or malformed path or mode fails here.
    if (!widen(path, &wide_path) || !widen(mode, &wide_mode)) return nullptr;
    return quillorn_wfopen(wide_path.c_str(), wide_mode.c_str());
}

// The size of an open file with 64-bit offsets, the position back at the
// start; -1 when it cannot be measured.
static int64_t file_size(FILE *file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0) return -1;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return -1;
#endif
    return size;
}

// The whole of an open file of min..max bytes in one allocation the caller
// frees; closes the file in every case. Null on any failure.
static uint8_t *read_whole(FILE *file, int64_t min, int64_t max, size_t *size) {
    const int64_t n = file_size(file);
    // A failed measurement gives -1, which is below both callers' minimum.
    if (n < min || n > max) {
        std::fclose(file);
        return nullptr;
    }
    auto *data = static_cast<uint8_t *>(std::malloc((size_t)n));
    if (!data) {
        std::fclose(file);
        return nullptr;
    }
    const size_t got = std::fread(data, 1, (size_t)n, file);
    std::fclose(file);
    // A short read frees the buffer, so callers only ever see complete files.
    if (got != (size_t)n) {
        std::free(data);
        return nullptr;
    }
    *size = (size_t)n;
    return data;
}

// ---- ROM ----

// The acceptance test; owns the file.
static bool load_file(FILE *file) {
    if (!file) return false;
    size_t size = 0;
    uint8_t *image = read_whole(file, ROM_SIZE, ROM_SIZE, &size);
    if (!image) return false;
    // The checksum covers only the data after the 16-byte header, so header bytes may differ. The
    // widescreen side must also accept the image before the machine loads it.
    if (crc32(image + ROM_HEADER, ROM_SIZE - ROM_HEADER) != oxlo_rom_crc32 || !oxlo_wide_load(image, size)) {
        std::free(image);
        return false;
    }
    const bool ok = cyc_load_ines(image, size);
    std::free(image);
    if (!ok) return false;
    loaded = true;
    rom_crc = true;
    // The host section is registered before the reset, so even the first state saved after loading
    // includes the frame counter.
    cyc_state_set_host(&host);
    glue_reset();
    return true;
}

bool glue_load_rom_wide(const char16_t *path) { return path && load_file(quillorn_wfopen(path, u"rb")); }

bool glue_load_rom(const char *path) { return path && load_file(quillorn_fopen_utf8(path, "rb")); }

bool glue_is_rom_loaded() { return loaded; }

// Zero until a dump has been accepted.
uint32_t glue_get_rom_crc32() { return rom_crc ? oxlo_rom_crc32 : 0; }

// ---- Machine ----

void glue_reset() {
    if (!loaded) return;
    // Each reset powers on at region 0, restarts audio at the stored rate, and starts the frame
    // counter, the pad copy and both enhancements over.
    cyc_set_region(0);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_audio_enable(sample_rate);
    frames = 0;
    pad1 = 0;
    oxlo_wide_reset();
    oxlo_enemies_reset();
    // Every frame stops at the start of scanline 8 for the 16:9 capture.
    hw_observe_line = 8;
    cyc_run_observer = oxlo_wide_capture;
}

void glue_init() { glue_reset(); }

void glue_step_frame() {
    if (!loaded) return;
    // The enemy logic runs before each emulated frame.
    oxlo_enemies_tick();
    cyc_run_frame();
    frames++;
}

uint64_t glue_frame_count() { return frames; }

// Frames per second, as the reciprocal of the machine's frame duration.
double glue_frame_rate() { return 1.0 / cyc_frame_seconds(); }

// ---- Input ----

void glue_set_pad1(uint8_t buttons) {
    pad1 = buttons;
    cyc_set_controller(0, buttons);
}

void glue_set_pad2(uint8_t buttons) { cyc_set_controller(1, buttons); }

uint8_t glue_get_pad1() { return pad1; }

// ---- Picture ----

const uint32_t *glue_get_framebuffer() { return cyc_frame_argb(); }

void glue_set_widescreen(bool on) {
    widescreen = on;
    // The enemy enhancement is switched together with widescreen.
    oxlo_enemies_enable(on);
}

const uint32_t *glue_get_present_framebuffer(int *width, int *height) {
    // Either pointer may be null; the height is always 240.
    if (width) *width = widescreen ? OXLO_WIDE_W : 256;
    if (height) *height = 240;
    const uint32_t *frame = cyc_frame_argb();
    // With 16:9 on, the 256-wide machine frame goes through oxlo_wide_present and that result is
    // returned instead.
    return widescreen ? oxlo_wide_present(frame) : frame;
}

// ---- Audio ----

int glue_get_audio_samples(int16_t *out, int capacity) {
    // Fewer than 2 values cannot hold one stereo frame.
    if (!out || !loaded || capacity < 2) return 0;
    int16_t mono[AUDIO_BLOCK];
    // Asks for half the capacity in mono samples, at most AUDIO_BLOCK. Capacity 5000 asks for 2048
    // and returns 4096; capacity 3 asks for 1 and returns 2.
    const size_t want = capacity / 2 < AUDIO_BLOCK ? (size_t)(capacity / 2) : AUDIO_BLOCK;
    const size_t got = cyc_audio_read(mono, want);
    // Each mono sample is written to both the left and the right value.
    for (size_t i = 0; i < got; i++) out[2 * i] = out[2 * i + 1] = mono[i];
    return (int)(2 * got);
}

void glue_set_audio_sample_rate(int rate) {
    // Any other rate is ignored and the current one stays.
    if (rate != 44100 && rate != 48000 && rate != 96000) return;
    sample_rate = rate;
    // Before a ROM is loaded the rate is only stored, and glue_reset applies it later.
    if (loaded) cyc_audio_enable(rate);
}

int glue_audio_sample_rate() { return sample_rate; }

// ---- Save states ----

size_t save_host(uint8_t *dst, size_t capacity) {
    if (dst && capacity >= HOST_SIZE)
        for (size_t i = 0; i < HOST_SIZE; i++) dst[i] = (uint8_t)(frames >> (8 * i));
    // Returns 8 even with a null or too-short buffer, so the size can be queried first.
    return HOST_SIZE;
}

bool load_host(const uint8_t *data, size_t length, bool apply) {
    if (length != HOST_SIZE || !data) return false;
    // With apply false the section is only checked, not applied.
    if (apply) {
        uint64_t value = 0;
        // Reads back to front, so data[7] ends up as the most significant byte.
        for (size_t i = HOST_SIZE; i-- > 0;) value = value << 8 | data[i];
        frames = value;
    }
    return true;
}

// The image replaces the slot file whole, through "<path>.tmp" and flushed
// to the disk before the move: a failed save leaves the previous file as it
// was, and so does a power loss.
static bool write_file(const char16_t *path, const uint8_t *image, size_t size) {
#ifdef _WIN32
    return cyc_file_replace_os(reinterpret_cast<const wchar_t *>(path), image, size);
#else
    return cyc_file_replace_os(narrow(path).c_str(), image, size);
#endif
}

bool save_state_path(const char16_t *path, const char *path_utf8) {
    if (!loaded || (!path && !path_utf8)) return false;
    std::u16string converted;
    // converted lives to the end of the function, so path stays valid through write_file.
    if (!path) {
        if (!widen(path_utf8, &converted)) return false;
        path = converted.c_str();
    }
    uint8_t *image = nullptr;
    size_t size = 0;
    char message[256];
    // cyc_state_save's message text is not passed on; only success counts.
    if (!cyc_state_save(&image, &size, message, sizeof message)) return false;
    const bool ok = write_file(path, image, size);
    std::free(image);
    return ok;
}

bool glue_save_state(const char16_t *path) { return save_state_path(path, nullptr); }

bool glue_save_state_utf8(const char *path) { return save_state_path(nullptr, path); }

bool load_state_file(FILE *file) {
    if (!file) return false;
    size_t size = 0;
    // Empty files and files over STATE_MAX are refused before reading.
    uint8_t *image = read_whole(file, 1, STATE_MAX, &size);
    if (!image) return false;
    char message[256];
    const bool ok = cyc_state_load(image, size, message, sizeof message);
    std::free(image);
    if (!ok) return false;
    // After a restore the two enhancements start over instead of keeping their state from before
    // the load.
    oxlo_wide_reset();
    oxlo_enemies_reset();
    return true;
}

bool glue_load_state(const char16_t *path) {
    // States load only once a ROM has been accepted.
    return path && loaded && load_state_file(quillorn_wfopen(path, u"rb"));
}

bool glue_load_state_utf8(const char *path) {
    return path && loaded && load_state_file(quillorn_fopen_utf8(path, "rb"));
}

// The front end's only view of the emulated machine and the game's two
// enhancements: it accepts the one dump the program plays, powers the
// machine on, steps frames, passes the controller byte, hands out the
// picture and the audio, and writes and reads save-state files. Nothing
// touches the machine before a ROM was accepted. Paths are UTF-16 (the
// front end's) or UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ROM.
bool glue_load_rom_wide(const char16_t *path);
bool glue_load_rom(const char *path);
bool glue_is_rom_loaded();
uint32_t glue_get_rom_crc32();

// Machine.
void glue_reset();
void glue_init();
void glue_step_frame();
uint64_t glue_frame_count();
double glue_frame_rate();

// Input: cyc_buttons bytes.
void glue_set_pad1(uint8_t buttons);
void glue_set_pad2(uint8_t buttons);
uint8_t glue_get_pad1();

// Picture: 0xAARRGGBB rows of 256 pixels, or of 426 with 16:9 on.
const uint32_t *glue_get_framebuffer();
void glue_set_widescreen(bool on);
const uint32_t *glue_get_present_framebuffer(int *width, int *height);

// Audio: interleaved 16-bit stereo; capacity and result count int16 values.
int glue_get_audio_samples(int16_t *out, int capacity);
void glue_set_audio_sample_rate(int rate);
int glue_audio_sample_rate();

// Save states. The UTF-16 path wins when both are given.
bool glue_save_state(const char16_t *path);
bool glue_save_state_utf8(const char *path);
bool save_state_path(const char16_t *path, const char *path_utf8);
bool glue_load_state(const char16_t *path);
bool glue_load_state_utf8(const char *path);
// Reads and restores a state file; always closes it.
bool load_state_file(FILE *file);
// The save state's host section: the frame counter, 8 bytes little-endian.
size_t save_host(uint8_t *dst, size_t capacity);
bool load_host(const uint8_t *data, size_t length, bool apply);

// Files: null when either argument is null; the UTF-8 form refuses text
// that is not valid UTF-8.
FILE *quillorn_wfopen(const char16_t *path, const char16_t *mode);
FILE *quillorn_fopen_utf8(const char *path, const char *mode);

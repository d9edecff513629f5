// The runner's view of the machine: load an image, reset the way the front
// end does, run frames with a controller byte, hash the index picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct runner_image_info {
    int mapper;
    uint32_t prg_rom;
    uint32_t chr_rom;     // 0 with CHR RAM
    uint32_t chr_ram;
    uint32_t wram;        // work RAM bytes at $6000
    bool wram_added;      // 8 KB added for the test protocol
};

enum : int {
    RUNNER_IMAGE_OK = 0,
    RUNNER_IMAGE_UNREADABLE,  // the file cannot be opened or read
    RUNNER_IMAGE_REFUSED,     // the header, the size or the loader refuses it
};

// Reads an image file the way the loader takes it: the 16-byte header first,
// then only the bytes that header declares; what follows is counted, never
// kept, and a file larger than any header can declare is refused. Returns
// RUNNER_IMAGE_*; why gets the system's or the header's reason.
int runner_read_image(const char *path, std::vector<uint8_t> *out, char *why, size_t cap);

// runner_read_image without the reason.
bool runner_read_file(const char *path, std::vector<uint8_t> *out);

// An iNES 1.0 image of a discrete board (0, 2, 3, 7, 11, 66) whose byte 8
// asks for no work RAM: the test shells that report through $6000 need 8 KB
// there, so the copy gets byte 8 = 1. True when the copy was changed.
bool runner_wram_fix(std::vector<uint8_t> *image);

// Whether a file's text is a capture log (cyc_ramview_capture_check): the
// runner merges only such a file and the translator reads only such a file.
// False with the reason in why ("line 3 is no capture-log record").
bool runner_capture_log_check(const uint8_t *text, size_t size, char *why, size_t cap);

// Loads the image; false when the loader refuses it, with the reason in why
// when it is given: the words runner_read_image gives for a file.
bool runner_load(const uint8_t *data, size_t size, runner_image_info *info, char *why = nullptr,
                 size_t cap = 0);

// The region the loaded image states: 1 PAL when its NES 2.0 header says
// PAL, else 0 NTSC; *why tells where that comes from ("from the header",
// or a default for iNES 1.0 and for an NES 2.0 header that allows more
// than one region).
int runner_image_region(const char **why);

// The front end's reset order: region, power-on with the CPU/picture phase
// (the front end uses 0), CPU power-on, audio output at rate (0 = off),
// controllers cleared.
void runner_reset(int region, int rate, int phase = 0);

// Runs one frame with the controller byte of port 0; queued audio samples are
// appended to audio when it is not null, else dropped.
void runner_frame(uint8_t buttons, std::vector<int16_t> *audio);

// FNV-1a 64 over the index picture (each pixel as two bytes, low first).
uint64_t runner_frame_hash();

// The bytes at $6000-$6000+size-1 without bus cycles; false without work RAM.
bool runner_peek_6000(uint8_t *out, size_t size);

// The save-state image: the whole machine as one block of bytes ("CYCSTATE",
// then tagged sections), built from the live records and checked against
// the running machine before any of it is applied. An image is exchanged
// only between machines of the same build running the same cartridge.
#pragma once
#include <cstddef>
#include <cstdint>

// All integers little-endian.
struct cyc_state_header {
    char magic[8];      // "CYCSTATE"
    uint32_t version;   // 2, 3 or 4 written; 1 to 4 read
    uint32_t prg_hash;  // cyc_prg_hash of the loaded PRG ROM
    uint32_t cart_hash; // cyc_native_cart_hash
    uint32_t layout;    // the layout signature of the build
    uint32_t name_crc;  // CRC-32 of cyc_native_program_name, 0 without one
    uint32_t frame;     // cyc_ring_frame when saved
};
static_assert(sizeof(cyc_state_header) == 32, "cyc_state_header layout");

// A section's head; length bytes of data follow. The tag's first letter is
// its lowest byte, so the file shows the letters in reading order.
struct cyc_state_section {
    uint32_t tag;
    uint32_t length;
};
static_assert(sizeof(cyc_state_section) == 8, "cyc_state_section layout");

// The host's own section: save with a null destination asks for the size
// (at most CYC_STATE_HOST_MAX bytes, like a hook's payload); load with apply
// false only checks.
constexpr size_t CYC_STATE_HOST_MAX = 1048576;
typedef size_t (*cyc_state_host_save_fn)(uint8_t *dst, size_t capacity);
typedef bool (*cyc_state_host_load_fn)(const uint8_t *data, size_t length, bool apply);
struct cyc_state_host {
    cyc_state_host_save_fn save;
    cyc_state_host_load_fn load;
};

// Copies both callbacks; null clears them.
void cyc_state_set_host(const cyc_state_host *host);
// The image in a heap block the caller frees. On failure one message goes
// to err (cut to err_size, always terminated) and nothing is kept.
bool cyc_state_save(uint8_t **image, size_t *size, char *err, size_t err_size);
// Checks the image against the running machine and applies it only when
// every check passes; a refused image leaves the machine untouched.
// Both refuse inside an isolated scope and inside an instruction (from the
// picture-memory write hook, the RAM-read filter or the return hook), and a
// load refuses inside another save or load (from the callbacks of the host
// and the savestate hooks), each with a line on standard error. Between
// instructions (the frame observer, function-entry plugins) both are exact.
bool cyc_state_load(const uint8_t *image, size_t size, char *err, size_t err_size);
// The same through a file: written to "<path>.tmp", flushed to the disk and
// moved over path (cyc_file_replace), so a failed write leaves the old file
// as it was and a power loss the old file or the new one, whole.
// The file reader reads at most cyc_state_image_bound() bytes and refuses a
// larger file ("file larger than any save state") without reading it whole.
bool cyc_state_save_file(const char *path, char *err, size_t err_size);
bool cyc_state_load_file(const char *path, char *err, size_t err_size);

// The largest image the writer makes on the running machine, and so the
// largest the reader can take: every section at its largest size.
uint64_t cyc_state_image_bound();

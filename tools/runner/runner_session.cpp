/*
 * Wraps the emulator core for the runner: reading and checking an iNES file, loading it,
 * resetting, running frames and reading results back. runner_read_image reads the 16-byte header
 * and lets header_refusal judge it. It then reads exactly the declared image size and counts, but
 * does not keep, any trailing bytes. load_refusal reuses header_refusal and truncated, so a
 * refusal by the loader reads the same as one from the file reader. Every reason goes through
 * reason(), which formats into the caller's buffer and returns the status, so each refusal is a
 * single return.
 */
#include "tools/runner/runner_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"

static int reason(char *why, size_t cap, int status, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(why, cap, fmt, ap);
    va_end(ap);
    return status;
}

// What the first `got` bytes of an image refuse, in words: nothing, a
// signature that is not iNES, a header cut short, or what the 16 header
// bytes decide; facts is filled for a header the loader reads on.
static int header_refusal(const uint8_t *head, size_t got, cyc_ines_header_facts *facts, char *why, size_t cap) {
    static const char *const consoles[4] = {"", "VS System", "PlayChoice-10", "an extended console type"};
    static const char not_ines[] = "not an iNES image (it does not start with \"NES\" $1A)";
    if (got == 0) return reason(why, cap, RUNNER_IMAGE_REFUSED, "the file is empty");
    // Only the bytes present are compared, so a 2-byte file holding "NE" passes here and is then
    // refused as truncated, not as "not iNES".
    if (std::memcmp(head, "NES\x1A", got < 4 ? got : 4) != 0) return reason(why, cap, RUNNER_IMAGE_REFUSED, not_ines);
    if (got < 16)
        return reason(why, cap, RUNNER_IMAGE_REFUSED, "truncated: %u bytes, shorter than the 16-byte header",
                      unsigned(got));
    switch (cyc_ines_check_header(head, facts)) {
    case CYC_INES_NOT_INES:
        return reason(why, cap, RUNNER_IMAGE_REFUSED, not_ines);
    case CYC_INES_ROM_SIZE:
        return reason(why, cap, RUNNER_IMAGE_REFUSED, "the header declares a ROM above 64 MiB");
    case CYC_INES_PRG_TOO_SMALL:
        return reason(why, cap, RUNNER_IMAGE_REFUSED, "the header declares less than 4 KiB of PRG ROM");
    case CYC_INES_CONSOLE_TYPE:
        return reason(why, cap, RUNNER_IMAGE_REFUSED, "the header's console type is %s, not the NES",
                      consoles[head[7] & 3]);
    case CYC_INES_TIMING:
        return reason(why, cap, RUNNER_IMAGE_REFUSED, "the header's timing is 3 (Dendy), which is not supported");
    default:
        return RUNNER_IMAGE_OK;
    }
}

static int truncated(uint64_t declared, uint64_t have, char *why, size_t cap) {
    return reason(why, cap, RUNNER_IMAGE_REFUSED, "truncated: the header declares %llu bytes, the file holds %llu",
                  (unsigned long long)declared, (unsigned long long)have);
}

static int read_image(FILE *f, std::vector<uint8_t> *out, char *why, size_t cap) {
    uint8_t head[16];
    const size_t got = std::fread(head, 1, sizeof head, f);
    // A short read alone is not an error; ferror separates a failing read from a file that simply
    // ends early, and header_refusal reports the second case.
    if (std::ferror(f)) return reason(why, cap, RUNNER_IMAGE_UNREADABLE, "%s", std::strerror(errno));
    cyc_ines_header_facts facts;
    if (int status = header_refusal(head, got, &facts, why, cap)) return status;

    // Only what the header declares is kept; the allocation is the one size
    // the header allows, filled as the bytes arrive.
    out->reserve(size_t(facts.image_size));
    out->assign(head, head + sizeof head);
    static uint8_t buf[1 << 16];
    while (out->size() < facts.image_size) {
        const size_t want = size_t(std::min<uint64_t>(sizeof buf, facts.image_size - out->size()));
        const size_t n = std::fread(buf, 1, want, f);
        out->insert(out->end(), buf, buf + n);
        // A short read ends the loop; the ferror and size checks below decide whether it was an
        // error or the end of the file.
        if (n < want) break;
    }
    if (std::ferror(f)) return reason(why, cap, RUNNER_IMAGE_UNREADABLE, "%s", std::strerror(errno));
    if (out->size() < facts.image_size) return truncated(facts.image_size, out->size(), why, cap);

    // The loader ignores bytes after the CHR ROM; an endless or huge file
    // ends here, once it is larger than any header can declare.
    uint64_t total = out->size();
    // Reading stops once CYC_INES_MAX_IMAGE bytes are passed, which bounds the work for an endless
    // source such as a pipe while a padded file is still accepted.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        total += n;
        if (total > CYC_INES_MAX_IMAGE)
            return reason(why, cap, RUNNER_IMAGE_REFUSED,
                          "larger than any iNES header can declare (%llu bytes at most)",
                          (unsigned long long)CYC_INES_MAX_IMAGE);
    }
    if (std::ferror(f)) return reason(why, cap, RUNNER_IMAGE_UNREADABLE, "%s", std::strerror(errno));
    return RUNNER_IMAGE_OK;
}

int runner_read_image(const char *path, std::vector<uint8_t> *out, char *why, size_t cap) {
    out->clear();
    why[0] = 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return reason(why, cap, RUNNER_IMAGE_UNREADABLE, "%s", std::strerror(errno));
    const int status = read_image(f, out, why, cap);
    std::fclose(f);
    // Swapping with an empty vector frees the reserved capacity, which can be as large as the
    // header declared, so a refused image leaves out empty.
    if (status != RUNNER_IMAGE_OK) std::vector<uint8_t>().swap(*out);
    return status;
}

bool runner_read_file(const char *path, std::vector<uint8_t> *out) {
    char why[256];
    return runner_read_image(path, out, why, sizeof why) == RUNNER_IMAGE_OK;
}

bool runner_wram_fix(std::vector<uint8_t> *image) {
    std::vector<uint8_t> &d = *image;
    if (d.size() < 16 || d[0] != 'N' || d[1] != 'E' || d[2] != 'S' || d[3] != 0x1A) return false;
    if ((d[7] & 0x0C) == 0x08) return false;  // NES 2.0 states its RAM exactly
    // The board number joins the high nibbles of bytes 7 and 6; for example, d[6] = 0x20 and d[7]
    // = 0x40 give board 0x42 = 66.
    int board = (d[7] & 0xF0) | (d[6] >> 4);
    bool discrete = board == 0 || board == 2 || board == 3 || board == 7 || board == 11 || board == 66;
    if (!discrete || d[8] != 0) return false;
    d[8] = 1;
    return true;
}

// Why the loader refused an image, in the words runner_read_image uses:
// the header's own refusals first, then the size, then the board.
static void load_refusal(const uint8_t *data, size_t size, char *why, size_t cap) {
    cyc_ines_header_facts facts;
    // At most 16 bytes are passed, as runner_read_image passes, so both functions word a bad
    // header the same way.
    if (header_refusal(data, size < 16 ? size : 16, &facts, why, cap)) return;
    if (size < facts.image_size) {
        truncated(facts.image_size, size, why, cap);
        return;
    }
    if (!hw_cart_supports(int(facts.board))) {
        // The status given to reason is unused here; only the text placed in why matters.
        reason(why, cap, 0, "board %u is not supported", unsigned(facts.board));
        return;
    }
    reason(why, cap, 0, "board %u (%s) does not accept this header (submapper %u): its ROM, RAM or submapper "
           "do not fit the board", unsigned(facts.board), hw_cart_mapper_name(int(facts.board)),
           unsigned(facts.submapper));
}

bool runner_capture_log_check(const uint8_t *text, size_t size, char *why, size_t cap) {
    size_t line = 0;
    if (cyc_ramview_capture_check(reinterpret_cast<const char *>(text), size, &line)) return true;
    reason(why, cap, 0, "line %zu %s", line,
           line == 1 ? "is not the header a capture log starts with" : "is no capture-log record");
    return false;
}

bool runner_load(const uint8_t *data, size_t size, runner_image_info *info, char *why, size_t cap) {
    if (!cyc_load_ines(data, size)) {
        // why is written only when the caller supplied a buffer with room, which matches the
        // header's defaults of null and 0.
        if (why && cap) load_refusal(data, size, why, cap);
        return false;
    }
    const hw_cart_header &h = hw_cart.header;
    info->mapper = h.mapper;
    info->prg_rom = h.prg_rom;
    info->chr_rom = h.chr_rom;
    info->chr_ram = h.chr_ram + h.chr_nvram;
    info->wram = hw_cart.wram_size;
    info->wram_added = false;
    return true;
}

int runner_image_region(const char **why) {
    const hw_cart_header &h = hw_cart.header;
    // Only NES 2.0 timing values 0 and 1 count as stated by the header; any other timing value,
    // and every iNES 1.0 image, falls back to the core's default.
    if (h.nes2 && h.timing <= 1) {
        *why = "from the header";
    } else {
        *why = h.nes2 ? "default: the header allows more than one region" : "default";
    }
    return cyc_cart_region();
}

void runner_reset(int region, int rate, int phase) {
    cyc_set_region(unsigned(region));
    cyc_power_on(uint8_t(phase));
    cyc_run_power_on();
    cyc_audio_enable(rate);
    cyc_set_controller(0, 0);
    cyc_set_controller(1, 0);
}

void runner_frame(uint8_t buttons, std::vector<int16_t> *audio) {
    cyc_set_controller(0, buttons);
    cyc_run_frame();
    static int16_t buf[4096];
    size_t n;
    // The queue is drained in chunks of 4096 samples until it is empty, even when audio is null,
    // so no samples carry over into the next frame.
    while ((n = cyc_audio_read(buf, 4096)) > 0)
        if (audio) audio->insert(audio->end(), buf, buf + n);
}

uint64_t runner_frame_hash() {
    const uint16_t *px = cyc_frame_index();
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 256 * 240; i++) {
        // Each 16-bit pixel feeds the FNV-1a step twice, low byte then high byte, across the whole
        // 256 x 240 picture.
        h = (h ^ (px[i] & 0xFF)) * 0x100000001B3ull;
        h = (h ^ (px[i] >> 8)) * 0x100000001B3ull;
    }
    return h;
}

bool runner_peek_6000(uint8_t *out, size_t size) {
    for (size_t i = 0; i < size; i++)
        if (!cyc_debug_peek(uint16_t(0x6000 + i), &out[i])) return false;
    return true;
}

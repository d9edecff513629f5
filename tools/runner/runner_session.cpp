#include "tools/runner/runner_session.h"

#include <cstdio>

#include "runtime/cart/cart.h"
#include "runtime/cart/rom_loader.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"

bool runner_read_file(const char *path, std::vector<uint8_t> *out) {
    out->clear();
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool runner_wram_fix(std::vector<uint8_t> *image) {
    std::vector<uint8_t> &d = *image;
    if (d.size() < 16 || d[0] != 'N' || d[1] != 'E' || d[2] != 'S' || d[3] != 0x1A) return false;
    if ((d[7] & 0x0C) == 0x08) return false;  // NES 2.0 states its RAM exactly
    int board = (d[7] & 0xF0) | (d[6] >> 4);
    bool discrete = board == 0 || board == 2 || board == 3 || board == 7 || board == 11 || board == 66;
    if (!discrete || d[8] != 0) return false;
    d[8] = 1;
    return true;
}

bool runner_load(const uint8_t *data, size_t size, runner_image_info *info) {
    if (!cyc_load_ines(data, size)) return false;
    const hw_cart_header &h = hw_cart.header;
    info->mapper = h.mapper;
    info->prg_rom = h.prg_rom;
    info->chr_rom = h.chr_rom;
    info->chr_ram = h.chr_ram + h.chr_nvram;
    info->wram = hw_cart.wram_size;
    info->wram_added = false;
    return true;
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
    while ((n = cyc_audio_read(buf, 4096)) > 0)
        if (audio) audio->insert(audio->end(), buf, buf + n);
}

uint64_t runner_frame_hash() {
    const uint16_t *px = cyc_frame_index();
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < 256 * 240; i++) {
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

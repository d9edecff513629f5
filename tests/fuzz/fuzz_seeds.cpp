// Writes the seed corpora of the fuzz targets (run by scripts/fuzz.sh seeds):
// for the board target one program per row of the board table, for the
// image target a few small images built around such programs, for the state
// target short lists of changes, for the disk target short images and a
// saved media section. The output is the same on every run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_cart.h"
#include "tests/fuzz/fuzz_disk.h"

static uint32_t rng = 0x2545F491u;
static uint8_t next() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return uint8_t(rng >> 11);
}

// Rendering and the vertical-blank interrupt on; a write of a random value
// to an even and an odd address of every 1 KB block of $8000-$FFFF and to
// every 512-byte block of $4000-$7FFF, so each board's registers all take
// values from the start; then picture-unit traffic, reads and waits with an
// IRQ let in.
static std::vector<uint8_t> program() {
    std::vector<uint8_t> p = {6 | 8, 0, 0x1E, 6, 0, 0x80};
    auto op = [&](int kind, int high, uint8_t a, uint8_t v) {
        p.insert(p.end(), {uint8_t(kind | high << 3), a, v});
    };
    for (int block = 0; block < 32; block++) {
        op(block % 3, block, uint8_t(next() & 0xFE), next());
        op(block % 3, block, uint8_t(next() | 1), next());
    }
    for (int block = 0; block < 32; block++) op(3, block, next(), next());
    for (int i = 0; i < 16; i++) {
        const int kind = 4 + i % 4;
        op(kind, next() >> 3, next(), kind == 7 ? uint8_t(next() | 0x40) : next());
    }
    return p;
}

static bool write(const std::string &path, const std::vector<uint8_t> &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR (holding board/, image/, state/ and disk/)\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int row = 0; row < HW_MAPPER_COUNT; row++) {
        // PRG ROM 128-512 KB, CHR ROM 8-128 KB or (every fourth) CHR RAM,
        // either mirroring; work RAM and a battery on some.
        const uint8_t layout = uint8_t((3 + row % 3) | (row % 4 == 0 ? 8 : 0) | ((row / 4) % 5) << 4 | (row & 1) << 7);
        const uint8_t extra = uint8_t((row % 5 == 0 ? 0x10 : 0) | (row % 3) << 6);
        std::vector<uint8_t> seed = {uint8_t(row), layout, extra};
        const std::vector<uint8_t> ops = program();
        seed.insert(seed.end(), ops.begin(), ops.end());
        char name[32];
        std::snprintf(name, sizeof name, "/board/row%02d", row);
        if (!write(dir + name, seed)) return 1;
    }
    // The smallest images (4 KB PRG ROM, 8 KB of CHR ROM or RAM) of NROM,
    // MMC1, UxROM, MMC3, AxROM and GxROM, and two bare headers.
    const struct {
        int board, layout;
    } images[] = {
        {0, FUZZ_SMALL_CHR_ROM}, {1, FUZZ_SMALL_CHR_RAM}, {2, FUZZ_SMALL_CHR_RAM},
        {4, FUZZ_SMALL_CHR_ROM}, {7, FUZZ_SMALL_CHR_RAM}, {66, FUZZ_SMALL_CHR_ROM},
    };
    for (const auto &im : images) {
        uint8_t page[FUZZ_PAGE];
        const std::vector<uint8_t> ops = program();
        fuzz_compile_page(ops.data(), ops.size(), page);
        std::vector<uint8_t> image;
        if (!fuzz_image(im.board, 0x80, 0x00, im.layout, page, &image) ||
            !cyc_load_ines(image.data(), image.size())) {
            std::fprintf(stderr, "fuzz_seeds: board %d refused\n", im.board);
            return 1;
        }
        if (!write(dir + "/image/board" + std::to_string(im.board) + ".nes", image)) return 1;
        if (im.board == 4 && !write(dir + "/image/header_nes2", {image.begin(), image.begin() + 16})) return 1;
    }
    const std::vector<uint8_t> ines = {'N', 'E', 'S', 0x1A, 2, 1, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!write(dir + "/image/header_ines", ines)) return 1;
    // The state target reads a machine choice, a count and changes: one
    // seed per machine and kind of change, with random arguments.
    for (int machine = 0; machine < 4; machine++)
        for (int change = 0; change < 10; change++) {
            std::vector<uint8_t> seed = {uint8_t(machine), 0, uint8_t(change == 9 ? 0x80 : change)};
            for (int i = 0; i < 6; i++) seed.push_back(next());
            char name[32];
            std::snprintf(name, sizeof name, "/state/m%d_c%d", machine, change);
            if (!write(dir + name, seed)) return 1;
        }
    // The disk target: the base disk's first side cut short (profile 0 and
    // 1), a side of 2-byte blocks whose bitstream would pass the limit, and
    // the base disk's saved media section.
    std::vector<uint8_t> disk = fuzz_disk_base();
    disk[4] = 1;
    disk.resize(16 + 120);
    for (uint8_t knob : {uint8_t(FUZZ_DISK_IMAGE), uint8_t(FUZZ_DISK_IMAGE | 2)}) {
        std::vector<uint8_t> seed{knob};
        seed.insert(seed.end(), disk.begin(), disk.end());
        if (!write(dir + "/disk/image" + std::to_string(knob), seed)) return 1;
    }
    std::vector<uint8_t> long_side{FUZZ_DISK_IMAGE, 'F', 'D', 'S', 0x1A, 1};
    long_side.resize(17, 0);
    for (int block = 0; block < 3000; block++) long_side.insert(long_side.end(), {2, 1});
    if (!write(dir + "/disk/long_side", long_side)) return 1;
    if (!fuzz_disk_load_base(FUZZ_DISK_SECTION)) return 1;
    std::vector<uint8_t> section(1 + fds_media_serialize(nullptr, 0));
    section[0] = FUZZ_DISK_SECTION;
    fds_media_serialize(section.data() + 1, section.size() - 1);
    if (!write(dir + "/disk/section", section)) return 1;
    return 0;
}

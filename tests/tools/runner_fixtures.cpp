// Writes the small images the runner's command-line tests feed it: a program
// that prints a failure with a number too long for an int, and headers that
// the runner must refuse, each for its own reason.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static std::vector<uint8_t> header(uint8_t b6, uint8_t b7, uint8_t b8 = 0, uint8_t b12 = 0) {
    std::vector<uint8_t> h = {'N', 'E', 'S', 0x1A, 1, 1, b6, b7, b8, 0, 0, 0, b12, 0, 0, 0};
    return h;
}

// Header, 16 KiB PRG ROM and 8 KiB CHR ROM (all zero unless given).
static std::vector<uint8_t> image(std::vector<uint8_t> h, const std::vector<uint8_t> &prg = {}) {
    h.resize(16 + 16384 + 8192, 0);
    for (size_t i = 0; i < prg.size(); i++) h[16 + i] = prg[i];
    return h;
}

// NROM at $C000: waits two vertical blanks (the picture unit ignores its
// address register before that), writes "ERROR 12345678901" at the top left
// of the first nametable and idles.
static std::vector<uint8_t> long_error_prg() {
    std::vector<uint8_t> p = {
        0x78,             // C000 SEI
        0xD8,             // C001 CLD
        0xA2, 0xFF,       // C002 LDX #$FF
        0x9A,             // C004 TXS
        0x2C, 0x02, 0x20, // C005 BIT $2002
        0x2C, 0x02, 0x20, // C008 BIT $2002
        0x10, 0xFB,       // C00B BPL $C008
        0x2C, 0x02, 0x20, // C00D BIT $2002
        0x10, 0xFB,       // C010 BPL $C00D
        0xA9, 0x20,       // C012 LDA #$20
        0x8D, 0x06, 0x20, // C014 STA $2006
        0xA9, 0x00,       // C017 LDA #$00
        0x8D, 0x06, 0x20, // C019 STA $2006
        0xA2, 0x00,       // C01C LDX #0
        0xBD, 0x2C, 0xC0, // C01E LDA text,X
        0xF0, 0x06,       // C021 BEQ $C029
        0x8D, 0x07, 0x20, // C023 STA $2007
        0xE8,             // C026 INX
        0xD0, 0xF5,       // C027 BNE $C01E
        0x4C, 0x29, 0xC0, // C029 JMP $C029
    };
    const char text[] = "ERROR 12345678901";  // C02C, with its terminating zero
    p.insert(p.end(), text, text + sizeof text);
    p.resize(16384, 0);
    const uint8_t vectors[6] = {0x29, 0xC0, 0x00, 0xC0, 0x29, 0xC0};  // NMI, reset, IRQ
    for (int i = 0; i < 6; i++) p[0x3FFA + i] = vectors[i];
    return p;
}

static bool write(const std::string &path, const std::vector<uint8_t> &data, long sparse_size = 0) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // A file of sparse_size bytes that takes no room on disk.
    if (sparse_size) ok = ok && std::fseek(f, sparse_size - 1, SEEK_SET) == 0 && std::fputc(0, f) == 0;
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: runner_fixtures DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const struct {
        const char *name;
        std::vector<uint8_t> data;
        long sparse_size;
    } files[] = {
        {"long_error.nes", image(header(0x00, 0x00), long_error_prg()), 0},
        {"empty.nes", {}, 0},
        {"header_only.nes", header(0x00, 0x00), 0},
        {"vs_system.nes", image(header(0x00, 0x01)), 0},
        {"timing3.nes", image(header(0x00, 0x08, 0x00, 3)), 0},
        {"board44.nes", image(header(0xC0, 0x20)), 0},
        {"mmc3_submapper1.nes", image(header(0x40, 0x08, 0x10)), 0},
        {"oversized.nes", image(header(0x00, 0x00)), 200L << 20},
    };
    for (const auto &f : files) {
        if (!write(dir + f.name, f.data, f.sparse_size)) {
            std::fprintf(stderr, "runner_fixtures: cannot write %s%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    return 0;
}

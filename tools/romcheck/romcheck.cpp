// romcheck: tells at once whether an iNES image can be the game, with the
// rules the program applies when it accepts a ROM, short of the dump's
// identity: a build takes that identity from the image it is made for.
//   romcheck IMAGE
// Exit status 0 when it can be the game; 2, with what is wrong and what the
// program accepts on the error output, when it cannot.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/wide.h"
#include "runtime/cart/rom_loader.h"

enum : int { EXIT_FITS = 0, EXIT_REFUSED = 2 };

static const char ACCEPTS[] =
    "the program accepts one iNES image of 393232 bytes (a 16-byte header, 256 KB PRG ROM and 128 KB CHR ROM) "
    "whose 15 block-layout tables lie inside its PRG ROM: a dump of the game itself";

static int refuse(const char *path, const char *what) {
    std::fprintf(stderr, "romcheck: %s cannot be the game: %s.\nromcheck: %s.\n", path, what, ACCEPTS);
    return EXIT_REFUSED;
}

// The size of the file at path, or -1 with what the path is instead in
// what: only a regular file has a size to read (a directory, a device or a
// pipe has none, and opening a pipe would wait for a writer).
static int64_t file_size(const char *path, std::string *what) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        *what = "it cannot be opened" + (ec ? " (" + ec.message() + ")" : std::string());
    } else if (fs::is_directory(st)) {
        *what = "it is a directory";
    } else if (!fs::is_regular_file(st)) {
        *what = "it is not a regular file (a device, a pipe or a socket), so its size cannot be read";
    } else {
        const uintmax_t n = fs::file_size(path, ec);
        if (!ec) return int64_t(n);
        *what = "its size cannot be read (" + ec.message() + ")";
    }
    return -1;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: romcheck IMAGE\n");
        return EXIT_REFUSED;
    }
    const char *path = argv[1];
    char what[256];
    std::string kind;
    const int64_t size = file_size(path, &kind);
    if (size < 0) return refuse(path, kind.c_str());
    // Like the program, the file is not read when its size is wrong.
    if (size != int64_t(OXLO_ROM_SIZE)) {
        std::snprintf(what, sizeof what, "it is %" PRId64 " bytes, not %zu", size, OXLO_ROM_SIZE);
        return refuse(path, what);
    }
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return refuse(path, "it cannot be opened");
    std::vector<uint8_t> image(OXLO_ROM_SIZE);
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    if (got != image.size()) return refuse(path, "it cannot be read");

    cyc_ines_header_facts facts;
    if (cyc_ines_check_header(image.data(), &facts) != CYC_INES_OK)
        return refuse(path, "its first 16 bytes are not an iNES header the loader takes");
    if (facts.image_size != OXLO_ROM_SIZE || facts.prg_rom != OXLO_ROM_PRG || facts.chr_rom != OXLO_ROM_CHR) {
        std::snprintf(what, sizeof what, "its header declares %" PRIu64 " KB PRG ROM and %" PRIu64 " KB CHR ROM%s",
                      facts.prg_rom / 1024, facts.chr_rom / 1024,
                      facts.image_size - facts.prg_rom - facts.chr_rom > 16 ? " after a trainer" : "");
        return refuse(path, what);
    }
    if (!cyc_load_ines(image.data(), image.size())) {
        std::snprintf(what, sizeof what, "the iNES loader refuses its header (board %u)", unsigned(facts.board));
        return refuse(path, what);
    }
    for (int i = 0; i < OXLO_TILESETS; i++) {
        uint32_t bank, pointer;
        if (!oxlo_wide_table_place(image.data(), i, &bank, &pointer)) {
            std::snprintf(what, sizeof what,
                          "block-layout table %d of the 16:9 view lies outside the PRG ROM (bank %u, offset $%04X)", i,
                          unsigned(bank), unsigned(pointer));
            return refuse(path, what);
        }
    }
    return EXIT_FITS;
}

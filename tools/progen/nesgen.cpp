// nesgen SEED OUT.nes [--board N] [--region ntsc|pal] [--phase N] [--listing FILE]
// Writes the generated program of a seed and prints its summary line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/progen/progen.h"

// Prints the usage text to stderr and returns 2. main uses that status for bad arguments and keeps
// 1 for failures while generating or writing.
static int usage() {
    std::fprintf(stderr,
                 "usage: nesgen SEED OUT.nes [--board N] [--region ntsc|pal] [--phase N] [--listing FILE]\n"
                 "  SEED is a 64-bit number, decimal or 0x-hex\n");
    return 2;
}

// A whole number in decimal or 0x-hex; false for anything else.
static bool parse_u64(const char *s, uint64_t *out) {
    // An empty string or a leading sign is refused before strtoull runs, because strtoull would
    // accept "-1" and wrap it to the largest value.
    if (!*s || *s == '-' || *s == '+') return false;
    errno = 0;
    char *end = nullptr;
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // A bare "0x" has no digits, so it is not a number.
    if (hex && !s[2]) return false;
    // Overflow sets errno to ERANGE, and trailing text leaves end short of the terminator. Either
    // one fails the parse. Decimal uses base 10, so a leading zero does not switch to octal.
    const unsigned long long v = std::strtoull(s, &end, hex ? 16 : 10);
    if (errno || *end) return false;
    *out = v;
    return true;
}

static bool write_file(const char *path, const void *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // The result of fclose counts as well as the byte count, since buffered data can fail to reach
    // the file only on close. errno is left for main's strerror.
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    uint64_t seed;
    if (!parse_u64(argv[1], &seed)) {
        std::fprintf(stderr, "nesgen: bad seed '%s'\n", argv[1]);
        return usage();
    }
    const char *out_path = argv[2];
    const char *listing_path = nullptr;
    progen_options opt;
    // Every option takes a value, so they are read as pairs. A last option with nothing after it
    // is refused. The checks here are only bounds: whether a board exists, and whether a phase
    // fits its region, are checked by progen_make, which throws invalid_argument.
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nesgen: %s needs a value\n", a.c_str());
            return usage();
        }
        const char *v = argv[++i];
        uint64_t n = 0;
        if (a == "--board") {
            // 4095 is the largest 12-bit board number. Anything above it is refused before
            // generation.
            if (!parse_u64(v, &n) || n > 4095) return usage();
            opt.board = int(n);
        } else if (a == "--region") {
            if (std::strcmp(v, "ntsc") == 0) {
                opt.region = 0;
            } else if (std::strcmp(v, "pal") == 0) {
                opt.region = 1;
            } else {
                std::fprintf(stderr, "nesgen: region is ntsc or pal\n");
                return usage();
            }
        } else if (a == "--phase") {
            // Phases 0 to 4 pass here. On NTSC, phase 4 is still refused later by progen_make.
            if (!parse_u64(v, &n) || n > 4) return usage();
            opt.phase = int(n);
        } else if (a == "--listing") {
            listing_path = v;
        } else {
            std::fprintf(stderr, "nesgen: unknown option %s\n", a.c_str());
            return usage();
        }
    }
    progen_program p;
    try {
        // invalid_argument means the options themselves are wrong and gives status 2, as bad
        // arguments do. Any other exception gives status 1.
        p = progen_make(seed, opt);
    } catch (const std::invalid_argument &e) {  // options no program can have (a phase its region lacks)
        std::fprintf(stderr, "nesgen: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "nesgen: %s\n", e.what());
        return 1;
    }
    // The image is written first, and the listing only if that write succeeded. The summary is
    // printed only when both writes succeeded.
    if (!write_file(out_path, p.image.data(), p.image.size())) {
        std::fprintf(stderr, "nesgen: cannot write %s: %s\n", out_path, std::strerror(errno));
        return 1;
    }
    if (listing_path && !write_file(listing_path, p.listing.data(), p.listing.size())) {
        std::fprintf(stderr, "nesgen: cannot write %s: %s\n", listing_path, std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", p.summary.c_str());
    return 0;
}

// Site declarations from the fuzzer's input: taken whole or refused with
// the line at fault; a taken file keeps to the format's limits, and every
// taken site's guard is computed over a loaded image or refused with its
// reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_cart.h"
#include "tools/translator/sites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_load_translator_image()) __builtin_trap();
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<trans_site> sites;
    std::string error;
    if (!trans_parse_sites(text, &sites, &error)) {
        if (error.compare(0, 5, "line ") != 0) __builtin_trap();
        return 0;
    }
    if (!error.empty()) __builtin_trap();
    for (const trans_site &s : sites) {
        if (s.guard_len < 0 || s.guard_len > 16 || s.bank < -1 || s.bank > 255 || s.line < 1 ||
            s.line > TRANS_SITES_MAX_LINES || s.name.size() > TRANS_SITES_MAX_LINE)
            __builtin_trap();
        uint32_t crc = 0;
        std::string why;
        if (!trans_site_guard(s, &crc, &why) && why.empty()) __builtin_trap();
        const int bank = trans_site_bank(s);
        if (bank < -1 || bank >= int(hw_cart.prg_pages)) __builtin_trap();
    }
    return 0;
}

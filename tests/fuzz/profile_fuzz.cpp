// Profile text from the fuzzer's input, read by the translator's descent
// over a loaded image: every line is either a start or counted unreadable,
// and every translated pair's entry count matches its entry map.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_cart.h"
#include "tools/translator/analyse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_load_translator_image()) __builtin_trap();
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The first byte picks how many banks may be translated, as --bank-files.
    const int banks = size ? 1 + data[0] % 64 : 64;
    const trans_analysis a = trans_analyse(banks, text);
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); i++) lines += text[i] == '\n';
    if (size_t(a.profile_seeds) + size_t(a.bad_profile_lines) > lines + 1) __builtin_trap();
    for (const trans_pair &p : a.pairs) {
        if (p.bank < 0 || p.bank >= banks || p.slot < 0 || p.slot > 7 || p.entry.size() != 4096) __builtin_trap();
        int entries = 0;
        for (uint8_t e : p.entry) entries += e;
        if (entries != p.entries) __builtin_trap();
    }
    return 0;
}

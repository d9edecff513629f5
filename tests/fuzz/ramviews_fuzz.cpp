// Capture-log text from the fuzzer's input, read by the translator: every
// view it makes lies inside its snapshot and in RAM, its expected bytes are
// the snapshot's bytes of its segments, and its source is generated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/translator/ram_views.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    trans_ram_report report;
    const std::vector<trans_ram_view> views = trans_ram_views(text, &report);
    for (const trans_ram_view &v : views) {
        if (v.bytes.size() != size_t(TRANS_RAM_SNAP) || v.entry.size() != size_t(TRANS_RAM_SNAP) || v.entries.empty())
            __builtin_trap();
        size_t expected = 0;
        for (const auto &seg : v.segments) {
            const uint32_t from = uint32_t(seg.first - v.base);
            if (seg.second == 0 || from + seg.second > uint32_t(TRANS_RAM_SNAP)) __builtin_trap();
            for (uint32_t k = 0; k < seg.second; k++)
                if (v.expected.at(expected + k) != v.bytes[from + k]) __builtin_trap();
            expected += seg.second;
        }
        if (expected != v.expected.size()) __builtin_trap();
        for (uint16_t e : v.entries)
            if (uint32_t(e - v.base) >= uint32_t(TRANS_RAM_SNAP) || !v.entry[e - v.base]) __builtin_trap();
    }
    if (trans_ram_views_source(views, 0x8000).empty()) __builtin_trap();
    return 0;
}

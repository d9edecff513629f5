/*
 * Turns a capture log into RAM views and writes their C++ source. trans_ram_views splits the log
 * into lines and pairs each "code" line with the "data" line after it. It hands each snapshot to
 * make_views, which keeps the recorded PCs whose whole instruction lies in the snapshot and in one
 * RAM area. Contiguous covered bytes are grouped into runs, and any run holding an instruction
 * whose static store lands inside that run is dropped. trans_ram_views_source then emits, for each
 * view, its function plus its entry, segment and byte tables and two FNV-1a hashes, followed by
 * the pointer table and the count.
 */
#include "tools/translator/ram_views.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/checksum.h"
#include "tools/translator/emit.h"
#include "tools/translator/opcodes.h"

namespace {

// CPU RAM and the disk system's RAM: the addresses views may be made of.
bool ram_address(uint32_t a) { return a < 0x800 || (a >= 0x6000 && a <= 0xDFFF); }

// A RAM address that is also 1 KB aligned: $6400 qualifies, $6410 does not.
bool chunk_start(uint32_t a) { return (a < 0x800 || (a >= 0x6000 && a <= 0xDFFF)) && (a & 0x3FF) == 0; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "code ADDR HASH COUNT PCS": the chunk address and its PCs.
bool parse_code(const std::string &line, uint32_t *base, std::vector<uint32_t> *pcs) {
    // The size test runs before sscanf, so the PC list always fits list. %n does not count toward
    // the return of 4, and used equal to the line size means no trailing text is allowed. The hash
    // and count fields are read but not used here.
    char hash[16], list[8192];
    unsigned count;
    int used = 0;
    if (line.size() >= sizeof list ||
        std::sscanf(line.c_str(), "code %5x %15s %u %8191s%n", base, hash, &count, list, &used) != 4 ||
        (size_t)used != line.size() || !chunk_start(*base))
        return false;
    // The PCs are comma-separated hex numbers of at most four digits each. A PC outside [base,
    // base+1024) is skipped, not treated as an error: with base $0400, $07FF is kept and $0800 is
    // dropped.
    for (const char *p = list; *p;) {
        char *end = nullptr;
        const unsigned long pc = std::strtoul(p, &end, 16);
        if (end == p || end - p > 4) return false;
        if (pc >= *base && pc - *base < 1024) pcs->push_back((uint32_t)pc);
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return false;
    }
    return true;
}

bool parse_data(const std::string &line, std::vector<uint8_t> *bytes) {
    // Needs exactly "data " followed by 2 x 1026 = 2052 hex digits, with nothing after them.
    if (line.size() != 5 + 2 * TRANS_RAM_SNAP || line.compare(0, 5, "data ") != 0) return false;
    bytes->resize(TRANS_RAM_SNAP);
    for (int i = 0; i < TRANS_RAM_SNAP; i++) {
        const int hi = hex_digit(line[5 + 2 * i]), lo = hex_digit(line[6 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        (*bytes)[i] = (uint8_t)(hi << 4 | lo);
    }
    return true;
}

// The RAM byte a statically addressed store reaches, or -1.
int32_t static_store(const uint8_t *ins) {
    const trans_opcode &o = trans_op(ins[0]);
    if (o.kind != TK_STORE && o.kind != TK_RMW) return -1;
    if (o.mode == TM_ZP) return ins[1];
    if (o.mode != TM_ABS) return -1;
    const uint32_t a = (uint32_t)(ins[2] << 8 | ins[1]);
    return a < 0x2000 ? (int32_t)(a & 0x7FF) : (int32_t)a;
}

// The views of one snapshot: one per run of adjoining instructions (a
// routine), so a routine that stores into its own code costs only its own
// view.
void make_views(uint32_t base, const std::vector<uint8_t> &bytes, const std::vector<uint32_t> &pcs,
                std::vector<trans_ram_view> *views, trans_ram_report *r) {
    // entry marks the first byte of each kept instruction; covered marks every byte of it.
    std::vector<uint8_t> entry(TRANS_RAM_SNAP, 0), covered(TRANS_RAM_SNAP, 0);
    for (uint32_t pc : pcs) {
        const uint32_t off = pc - base;
        const int len = trans_length(bytes[off]);
        const uint32_t last = pc + (uint32_t)len - 1;
        // The whole instruction in the snapshot and in one RAM area, none of
        // it in the stack page.
        if (off + (uint32_t)len > TRANS_RAM_SNAP || !ram_address(last) || (pc < 0x800) != (last < 0x800) ||
            (pc <= 0x1FF && last >= 0x100)) {
            r->left_out++;
            continue;
        }
        entry[off] = 1;
        for (int k = 0; k < len; k++) covered[off + k] = 1;
    }
    // Each maximal run of covered bytes becomes one candidate view, so instructions whose bytes
    // adjoin end up in the same routine.
    for (int from = 0; from < TRANS_RAM_SNAP;) {
        if (!covered[from]) {
            from++;
            continue;
        }
        int to = from;
        while (to < TRANS_RAM_SNAP && covered[to]) to++;
        trans_ram_view v;
        v.base = (uint16_t)base;
        v.bytes = bytes;
        v.entry.assign(TRANS_RAM_SNAP, 0);
        v.segments.push_back({(uint16_t)(base + from), (uint16_t)(to - from)});
        v.expected.assign(bytes.begin() + from, bytes.begin() + to);
        bool self_storing = false;
        for (int off = from; off < to; off++) {
            if (!entry[off]) continue;
            v.entry[off] = 1;
            v.entries.push_back((uint16_t)(base + off));
            // Offset of the store target within the snapshot; the -1 of a non-static store minus
            // base is negative, so it never falls inside [from, to).
            const int32_t target = static_store(&bytes[off]) - (int32_t)base;
            self_storing = self_storing || (target >= from && target < to);
        }
        // from moves past the run before the self-storing test, so a dropped run is not scanned
        // again.
        from = to;
        if (self_storing) {
            r->self_storing++;
            continue;
        }
        // hash covers only the run's bytes, while image covers the whole 1026-byte snapshot.
        v.hash = hw_fnv1a(HW_FNV1A_BASIS, v.expected.data(), v.expected.size());
        v.image = hw_fnv1a(HW_FNV1A_BASIS, bytes.data(), bytes.size());
        views->push_back(std::move(v));
    }
}

}  // namespace

std::vector<trans_ram_view> trans_ram_views(const std::string &log, trans_ram_report *r) {
    std::vector<std::string> lines;
    // Lines split on '\n', with a trailing '\r' removed; text after the last newline is still a
    // line, and a final newline adds no empty line.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    std::vector<trans_ram_view> views;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].compare(0, 5, "code ") != 0) continue;
        uint32_t base = 0;
        std::vector<uint32_t> pcs;
        std::vector<uint8_t> bytes;
        if (i + 1 >= lines.size() || !parse_code(lines[i], &base, &pcs) || !parse_data(lines[i + 1], &bytes)) {
            r->bad_lines++;
            continue;
        }
        // The data line is consumed only when both lines parse; after a failure, the next line is
        // examined again as a possible "code" line.
        i++;
        r->snapshots++;
        make_views(base, bytes, pcs, &views, r);
    }
    return views;
}

std::string trans_ram_views_source(const std::vector<trans_ram_view> &views, uint16_t exit_from) {
    std::string out = "// RAM views of the translated program. Generated by nestrans.\n";
    // With no views, a one-element array holding null is still emitted, so the table symbol always
    // exists, with a count of 0.
    if (views.empty()) {
        out += "#include \"generated/native.h\"\n\n"
               "const cyc_native_ram_view *const cyc_native_ram_views[1] = {nullptr};\n"
               "const uint32_t cyc_native_ram_view_count = 0;\n";
        return out;
    }
    trans_emit_prologue(&out);
    for (size_t n = 0; n < views.size(); n++) {
        const trans_ram_view &v = views[n];
        // RAM views use slot 0 and no hook sites; ram_base and ram_size make trans_emit_ram_view
        // address the snapshot by CPU address.
        trans_pair_code code{0, v.bytes.data(), v.entry.data(), exit_from, nullptr};
        code.ram_base = v.base;
        code.ram_size = TRANS_RAM_SNAP;
        char name[32];
        std::snprintf(name, sizeof name, "ram_view_%zu", n);
        trans_emit_ram_view(&out, name, code);
        trans_put(&out, "\nstatic const uint16_t entries_%zu[] = {", n);
        for (size_t k = 0; k < v.entries.size(); k++) trans_put(&out, "%s0x%04X", k ? ", " : "", v.entries[k]);
        trans_put(&out, "};\nstatic const cyc_native_ram_segment segments_%zu[] = {", n);
        for (size_t k = 0; k < v.segments.size(); k++)
            trans_put(&out, "%s{0x%04X, %u}", k ? ", " : "", v.segments[k].first, (unsigned)v.segments[k].second);
        trans_put(&out, "};\nstatic const uint8_t bytes_%zu[] = {", n);
        // The expected bytes are written sixteen to a line.
        for (size_t k = 0; k < v.expected.size(); k++)
            trans_put(&out, "%s0x%02X,", k % 16 ? " " : "\n    ", v.expected[k]);
        trans_put(
            &out,
            "\n};\nstatic const cyc_native_ram_view view_%zu = {%s, entries_%zu, segments_%zu, bytes_%zu, %zu, %zu, "
            "0x%08" PRIX32 "u, 0x%08" PRIX32 "u};\n",
            n, name, n, n, n, v.entries.size(), v.segments.size(), v.hash, v.image);
    }
    trans_put(&out, "\nconst cyc_native_ram_view *const cyc_native_ram_views[%zu] = {", views.size());
    for (size_t n = 0; n < views.size(); n++) trans_put(&out, "%s&view_%zu", n ? ", " : "", n);
    trans_put(&out, "};\nconst uint32_t cyc_native_ram_view_count = %zu;\n", views.size());
    return out;
}

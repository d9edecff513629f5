/*
 * Reads hook sites from a small key-value text and checks them against the loaded cartridge.
 * trans_parse_sites walks the text line by line with line_reader. It accepts only
 * [[mod_function_hook]] headers and the keys name, addr, guard_len and bank, each at most once per
 * table, and rejects any table without addr; every error names its line. trans_site_bank maps a
 * site to a 4 KB PRG bank, either the one it names or the power-on bank of its slot.
 * trans_site_guard reads guard_len bytes through that mapping and returns their CRC-32.
 */
#include "tools/translator/sites.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "runtime/cart/cart.h"
#include "runtime/core/checksum.h"
#include "tools/translator/analyse.h"

namespace {

// Upper bound on guard_len; it also sizes the byte buffer in trans_site_guard.
constexpr int GUARD_MAX = 16;

// i is a cursor into s that each method advances past whatever it accepts.
struct line_reader {
    const std::string &s;
    size_t i;

    void skip_space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    }
    // Nothing but spaces and a comment up to the end.
    bool at_end() {
        skip_space();
        return i >= s.size() || s[i] == '#';
    }
    bool key(std::string *out) {
        const size_t from = i;
        while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_' || s[i] == '-')) i++;
        out->assign(s, from, i - from);
        return i > from;
    }
    // Decimal or 0x hexadecimal, at most max.
    bool integer(long max, long *out) {
        // Hex digits are taken even in decimal and then rejected, so "12a" fails instead of
        // stopping at 'a'. The value is checked against max after every digit, so with max 16,
        // "17" fails at its second digit. A bare "0x" has no digits and fails.
        int base = 10;
        if (s.compare(i, 2, "0x") == 0) {
            base = 16;
            i += 2;
        }
        long v = 0;
        size_t digits = 0;
        for (; i < s.size() && std::isxdigit((unsigned char)s[i]); i++, digits++) {
            const int d = std::isdigit((unsigned char)s[i]) ? s[i] - '0' : std::tolower(s[i]) - 'a' + 10;
            if (d >= base) return false;
            v = v * base + d;
            if (v > max) return false;
        }
        *out = v;
        return digits > 0;
    }
    bool string(std::string *out) {
        if (i >= s.size() || s[i] != '"') return false;
        for (i++; i < s.size(); i++) {
            if (s[i] == '"') {
                i++;
                return true;
            }
            if (s[i] == '\\') {
                if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\')) return false;
                i++;
            }
            out->push_back(s[i]);
        }
        return false;
    }
};

bool fail(std::string *error, int line, const std::string &what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool trans_parse_sites(const std::string &text, std::vector<trans_site> *out, std::string *error) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    // seen resets at each header, so keys may repeat across tables; addr_given runs in step with
    // out.
    std::vector<std::string> seen;  // keys of the current table
    std::vector<bool> addr_given;
    out->clear();
    while (std::getline(in, raw)) {
        line++;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (line > TRANS_SITES_MAX_LINES)
            return fail(error, line, "more than " + std::to_string(TRANS_SITES_MAX_LINES) + " lines");
        if (raw.size() > TRANS_SITES_MAX_LINE)
            return fail(error, line, "longer than " + std::to_string(TRANS_SITES_MAX_LINE) + " characters");
        line_reader r{raw, 0};
        if (r.at_end()) continue;
        if (raw[r.i] == '[') {
            // The header is taken up to a '#' comment and stripped of trailing blanks before the
            // exact comparison.
            const std::string header = raw.substr(r.i, raw.find('#', r.i) - r.i);
            size_t end = header.find_last_not_of(" \t");
            if (header.substr(0, end + 1) != "[[mod_function_hook]]")
                return fail(error, line, "only [[mod_function_hook]] tables are read, not " + header.substr(0, end + 1));
            // A new site starts unnamed, with guard_len 0 and bank -1, meaning no explicit bank.
            out->push_back(trans_site{"", false, 0, 0, -1, line});
            addr_given.push_back(false);
            seen.clear();
            continue;
        }
        std::string key;
        if (!r.key(&key)) return fail(error, line, "a key or a [[mod_function_hook]] header expected");
        if (out->empty()) return fail(error, line, "key " + key + " outside a [[mod_function_hook]] table");
        for (const std::string &k : seen)
            if (k == key) return fail(error, line, "key " + key + " given twice");
        seen.push_back(key);
        r.skip_space();
        if (r.i >= raw.size() || raw[r.i] != '=') return fail(error, line, "'=' expected after " + key);
        r.i++;
        r.skip_space();
        trans_site &site = out->back();
        long v = 0;
        if (key == "name") {
            if (!r.string(&site.name)) return fail(error, line, "name: a \"string\" expected");
            site.has_name = true;
        } else if (key == "addr") {
            if (!r.integer(0xFFFF, &v)) return fail(error, line, "addr: an address 0-0xFFFF expected");
            site.addr = (uint16_t)v;
        } else if (key == "guard_len") {
            if (!r.integer(GUARD_MAX, &v)) return fail(error, line, "guard_len: 0-16 expected");
            site.guard_len = (int)v;
        } else if (key == "bank") {
            if (!r.integer(255, &v)) return fail(error, line, "bank: a 4 KB bank number 0-255 expected");
            site.bank = (int)v;
        } else {
            return fail(error, line, "unknown key " + key + " (name, addr, guard_len, bank)");
        }
        if (!r.at_end()) return fail(error, line, "unexpected text after the value of " + key);
        // addr counts as given only once its whole line has been checked.
        if (key == "addr") addr_given.back() = true;
    }
    // The missing-addr error points at the line of that table's header.
    for (size_t k = 0; k < out->size(); k++)
        if (!addr_given[k]) return fail(error, (*out)[k].line, "the site has no addr");
    return true;
}

// Addresses below $8000 have no PRG bank. A named bank must exist in the image; otherwise the
// slot's power-on bank is used, so $C123 uses slot 4.
int trans_site_bank(const trans_site &site) {
    if (site.addr < 0x8000) return -1;
    if (site.bank >= 0) return site.bank < (int)hw_cart.prg_pages ? site.bank : -1;
    return trans_power_on_bank((site.addr >> 12) & 7);
}

bool trans_site_guard(const trans_site &site, uint32_t *crc, std::string *error) {
    char where[64];
    std::snprintf(where, sizeof where, "site at $%04X (line %d): ", site.addr, site.line);
    if (site.bank >= (int)hw_cart.prg_pages) {
        *error = std::string(where) + "the image has no 4 KB bank " + std::to_string(site.bank);
        return false;
    }
    uint8_t bytes[GUARD_MAX];
    // Each byte is resolved on its own. The named bank applies only within the site's own 4 KB
    // slot: with addr $8FFE, length 4 and bank 3, bytes $9000-$9001 come from slot 1's power-on
    // bank. Past $FFFF the address wraps below $8000, which is an error.
    for (int i = 0; i < site.guard_len; i++) {
        const trans_site at{"", false, (uint16_t)(site.addr + i), 0,
                            ((site.addr + i) & 0xF000) == (site.addr & 0xF000) ? site.bank : -1, site.line};
        const int bank = trans_site_bank(at);
        if (bank < 0) {
            *error = std::string(where) + "its guard covers bytes outside PRG ROM";
            return false;
        }
        bytes[i] = hw_cart.prg_data[(size_t)bank * 4096 + (at.addr & 0xFFF)];
    }
    *crc = site.guard_len ? hw_crc32(0, bytes, (size_t)site.guard_len) : 0;
    return true;
}

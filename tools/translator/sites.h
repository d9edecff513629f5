// Hook sites: the routine entries a program declares for function-entry
// plugins, read from the program's declaration file. Only the
// [[mod_function_hook]] tables of that file are read, strictly:
//
//   # comment
//   [[mod_function_hook]]
//   name = "update_player"   # optional; the site then matches by address
//   addr = 0xC123            # CPU address of the routine's first byte
//   guard_len = 6            # optional, 0-16 (0, the default: no guard)
//   bank = 0x1F              # optional: the 4 KB PRG bank whose bytes the
//                            # guard covers (default: the bank power-on maps)
//
// Integers are decimal or 0x hexadecimal; strings are "...", whose only
// escapes are a backslash before a quote or a backslash. Anything else
// (another table, an unknown or repeated key, a key outside a table, a
// value out of range) is an error, and so is a file of more than
// TRANS_SITES_MAX_LINES lines or a line of more than TRANS_SITES_MAX_LINE
// characters before its line end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A hand-written file: room for thousands of sites with their comments,
// and a largest size that follows (each line with a CR and an LF).
constexpr int TRANS_SITES_MAX_LINES = 16384;
constexpr int TRANS_SITES_MAX_LINE = 255;
constexpr uint64_t TRANS_SITES_MAX_BYTES = uint64_t(TRANS_SITES_MAX_LINES) * (TRANS_SITES_MAX_LINE + 2);

struct trans_site {
    std::string name;
    bool has_name;
    uint16_t addr;
    int guard_len;
    int bank;  // -1: the bank power-on maps at addr
    int line;  // of the table's header, for messages
};

// Parses the declarations. On an error, false with "line N: what" in *error.
bool trans_parse_sites(const std::string &text, std::vector<trans_site> *out, std::string *error);

// The CRC-32 of the site's guarded bytes in the loaded cartridge (hw_cart):
// the guard's first byte in the site's bank, and each byte in the bank its
// slot holds (the site's bank in the site's slot, the power-on bank in the
// others; addresses wrap at 16 bits). False with a message when a guarded
// byte lies outside PRG ROM or the bank does not exist.
bool trans_site_guard(const trans_site &site, uint32_t *crc, std::string *error);

// The 4 KB bank whose bytes the site's routine starts in: its own, or the
// one power-on maps; -1 when addr is not PRG ROM at power-on.
int trans_site_bank(const trans_site &site);

// RAM views from a capture log: the instructions at a snapshot's recorded
// PCs, made from the snapshot's bytes, become one view per run of adjoining
// instructions (a routine), unless one of them provably stores into that
// run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct trans_ram_view {
    uint16_t base;               // first CPU address of the snapshot
    std::vector<uint8_t> bytes;  // the snapshot, TRANS_RAM_SNAP bytes
    std::vector<uint8_t> entry;  // TRANS_RAM_SNAP flags: 1 where one of the view's instructions starts
    std::vector<uint16_t> entries;
    std::vector<std::pair<uint16_t, uint16_t>> segments;  // (address, length) the view depends on
    std::vector<uint8_t> expected;                          // the segments' bytes in order
    uint32_t hash;   // FNV-1a of the expected bytes
    uint32_t image;  // FNV-1a of the snapshot: the log's hash of it
};

constexpr int TRANS_RAM_SNAP = 1026;  // a 1 KB chunk and the two bytes after it

struct trans_ram_report {
    int snapshots = 0;      // snapshots read from the log
    int self_storing = 0;   // routines left out: an instruction stores into their own bytes
    int left_out = 0;       // PCs whose instruction runs out of RAM or into the stack page
    int bad_lines = 0;      // code lines without a readable data line
};

// The views of a capture log's text, in log order.
std::vector<trans_ram_view> trans_ram_views(const std::string &log, trans_ram_report *report);

// The generated source holding the views' functions and the view table;
// stores that can reach exit_from and above end a view's function (as in
// trans_pair_code).
std::string trans_ram_views_source(const std::vector<trans_ram_view> &views, uint16_t exit_from);

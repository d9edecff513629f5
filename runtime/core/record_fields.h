// The named fields of a saved record (the picture and audio units' records):
// one row type, and one routine each for the state hash and the text dump
// that walk the rows; and the bounds of a saved record's bytes, which a
// record from outside (a save state) is checked against before it is taken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "runtime/services/trace.h"

// One row: name, byte offset and size of a named field.
struct cyc_record_field {
    const char *name;
    uint64_t offset;
    uint64_t size;
};
#define CYC_RECORD_FIELD(type, f) {#f, offsetof(type, f), sizeof(((type *)0)->f)}

// The fields' bytes folded in row order, mixed into seed.
inline uint64_t cyc_record_hash(const void *record, const cyc_record_field *fields, size_t count, uint64_t seed) {
    const uint8_t *base = (const uint8_t *)record;
    uint64_t h = 0;
    for (size_t k = 0; k < count; k++)
        for (uint64_t i = 0; i < fields[k].size; i++) h = h * 131 + base[fields[k].offset + i];
    return cyc_trace_mix(seed, h);
}

// One line per field: "prefix.name" and its bytes in hex, a space before the
// first and the 33rd.
inline void cyc_record_dump(FILE *file, const char *prefix, const void *record, const cyc_record_field *fields,
                            size_t count) {
    const uint8_t *base = (const uint8_t *)record;
    for (size_t k = 0; k < count; k++) {
        fprintf(file, "%s.%s", prefix, fields[k].name);
        for (uint64_t i = 0; i < fields[k].size; i++)
            fprintf(file, "%s%02X", (i == 0 || i == 32) ? " " : "", base[fields[k].offset + i]);
        fputc('\n', file);
    }
}

// A field of unsigned values (one value, or an array of them, of one, two or
// four bytes each) and the largest value the machine ever leaves in each: 1
// for a flag, the top of a phase or counter, the last index of the table it
// selects from, the longest wait a unit loads.
struct cyc_record_bound {
    uint32_t offset;
    uint32_t count;     // values
    uint32_t max;
    uint8_t width = 1;  // bytes of each value
};
template <typename T>
constexpr uint8_t cyc_record_width() {
    return uint8_t(sizeof(std::remove_all_extents_t<T>));
}
#define CYC_RECORD_BOUND(type, f, max)                                                                            \
    {offsetof(type, f), uint32_t(sizeof(((type *)0)->f) / cyc_record_width<decltype(((type *)0)->f)>()), max,   \
     cyc_record_width<decltype(((type *)0)->f)>()}

// True when every bounded value of the record lies within its bound.
inline bool cyc_record_within(const void *record, const cyc_record_bound *bounds, size_t count) {
    const uint8_t *base = (const uint8_t *)record;
    for (size_t k = 0; k < count; k++) {
        const cyc_record_bound &b = bounds[k];
        for (uint32_t i = 0; i < b.count; i++) {
            const uint8_t *v = base + b.offset + size_t(i) * b.width;
            uint32_t value = 0;
            for (uint32_t j = 0; j < b.width; j++) value |= uint32_t(v[j]) << (8 * j);
            if (value > b.max) return false;
        }
    }
    return true;
}

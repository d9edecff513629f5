// The named fields of a saved record (the picture and audio units' records):
// one row type, and one routine each for the state hash and the text dump
// that walk the rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

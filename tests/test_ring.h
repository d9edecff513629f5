// The held records of one kind in the event ring, oldest first.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/services/ring.h"

inline std::vector<cyc_ring_event> ring_events(unsigned kind) {
    std::vector<cyc_ring_event> out;
    for (uint64_t i = cyc_ring_oldest(); i < cyc_ring_total(); i++) {
        cyc_ring_event e;
        if (cyc_ring_get(i, &e) && e.kind == kind) out.push_back(e);
    }
    return out;
}

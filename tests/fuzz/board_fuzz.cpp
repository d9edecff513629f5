// Board registers written by a real 6502 program, on every board of the
// cartridge's own table: byte 0 picks the row, bytes 1 and 2 the image
// layout (fuzz_image), the rest are the program's operations
// (fuzz_compile_page). One frame runs with the picture and audio units and
// the board clocked as on the console.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tests/fuzz/fuzz_cart.h"

// Rows no layout loads are named once, so a board that drops out of the
// fuzzing is seen in the log.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    uint8_t page[FUZZ_PAGE];
    fuzz_compile_page(nullptr, 0, page);
    for (const hw_mapper_info &row : MAPPERS)
        if (!fuzz_load_board(row.number, 0, 0, page))
            std::fprintf(stderr, "board_fuzz: no image of board %d loads; it is not fuzzed\n", int(row.number));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    static uint8_t page[FUZZ_PAGE];
    fuzz_compile_page(data + 3, size - 3, page);
    const hw_mapper_info &row = MAPPERS[data[0] % HW_MAPPER_COUNT];
    if (!fuzz_load_board(row.number, data[1], data[2], page)) return 0;
    fuzz_run(0, 0, 1, 0);
    return 0;
}

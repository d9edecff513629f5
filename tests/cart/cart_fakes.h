// Scripted stand-ins for the board handlers, the bus and the picture unit, so
// the cartridge core is tested on its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One call into a board handler: name, address and value as received.
struct fake_board_call {
    std::string fn;
    uint16_t addr;
    uint8_t value;
};

extern std::vector<fake_board_call> fake_board_calls;
void fake_reset();

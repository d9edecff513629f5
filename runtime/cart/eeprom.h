// Serial EEPROMs (24C01, 24C02) of the Bandai boards and the Datach barcode
// reader's bar stream.
#pragma once
#include <cstdint>

#include "runtime/cart/cart.h"

// One observation of the clock and data lines at CPU cycle `cycle`.
void nes_eeprom_lines(hw_cart_eeprom& e, int scl, int sda, uint64_t cycle);
// Eight bits shifted in: the byte ends a device address, word address or
// data byte.
void nes_eeprom_received(hw_cart_eeprom& e);
// A page write whose time has come lands in the data.
void nes_eeprom_commit_due(hw_cart_eeprom& e, uint64_t cycle);
// Datach: routes the register lines to both chips (board 157).
void datach_lines();
// The data line as the chips leave it: 1 unless a chip pulls it low.
int datach_data_line();

// Starts a barcode scan on board 157: 8, 12 or 13 decimal digits with a
// valid check digit, 1 to 1,000,000 CPU cycles per bar. False, changing
// nothing, otherwise.
bool cyc_scan_barcode(const char* digits, uint32_t cycles_per_bar);
// The bar under the reader at CPU cycle `cycle` (0 before and after the stream).
int barcode_bar(uint64_t cycle);

// A cartridge record saved earlier (a save state, a snapshot) checked
// against the loaded cartridge and put back in place. The record is copied
// as bytes, but the loaded cartridge's PRG and CHR buffers stay: a record
// of another cartridge, or one whose bank maps point outside these buffers,
// is refused.
#pragma once
#include "runtime/cart/cart.h"

// True when rec describes the loaded image (sizes, header, board), every
// PRG and CHR slot it maps lies inside the loaded buffers, no picture slot
// it lets $2007 write maps anything but RAM, and its flags, mirroring,
// EEPROM states and disk drive and sound hold values the boards can reach.
bool hw_cart_record_fits(const hw_cart_state &rec);
// Copies rec into hw_cart, keeping the loaded buffer pointers. The caller
// has checked it with hw_cart_record_fits.
void hw_cart_record_put(const hw_cart_state &rec);

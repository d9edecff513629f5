// The descriptor values of a test program that brings its own generated
// tables (RAM views, lookups): no translated program and no hook sites.
// Included by one source of that program, which defines the RAM-view table.
#pragma once
#include "generated/native.h"

const uint32_t cyc_native_cart_hash = 0;
const char *const cyc_native_program_name = "oxlo";
const char *const cyc_native_display_name = nullptr;
const uint8_t cyc_native_console = 0;
const uint64_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_fds_bios_crc32 = 0;
const char *const cyc_native_fds_bios_path = nullptr;
const char *const cyc_native_fds_image_path = nullptr;
const uint8_t cyc_native_fds_hle = 0;
const cyc_native_hook_site cyc_native_hook_sites[1] = {};
const uint32_t cyc_native_hook_site_count = 0;

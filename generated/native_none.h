// The descriptor values of a program with no translated code and no hook
// sites: the build without a ROM, and test programs that bring their own
// generated tables (RAM views, lookups). Included by the one source that
// defines the program's RAM-view table.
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

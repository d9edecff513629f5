// Machine snapshots, isolated and committed calls into game routines.
#pragma once

// Per-frame bookkeeping of isolated calls (run loop, every frame end).
void cyc_mod_frame_end();

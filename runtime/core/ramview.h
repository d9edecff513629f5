// Compiled views of code that runs from RAM: a view runs only while RAM
// still holds the bytes it was compiled from. Views are validated lazily on
// entry; a store of a different byte into a watched RAM byte drops them back
// to unchecked. The capture store records RAM code that ran on the
// interpreter and merges it into a text log the translator reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// [0] cycles in views, [1] view runs, [2] validations passed, [3] failed,
// [4] valid views invalidated by a write, [5] runs during which a watched
// byte changed, [6] interpreted instructions at RAM code addresses.
extern uint64_t cyc_ramview_stats[7];
// A valid view was invalidated since the flag was last cleared.
extern uint8_t cyc_ram_code_dirty;

// Instruction lengths of the 256 opcodes by addressing mode (BRK counts 2).
extern const uint8_t cpu6502_op_length[256];

// View states, one byte per view.
enum : uint8_t { CYC_VIEW_UNKNOWN = 0, CYC_VIEW_VALID = 1, CYC_VIEW_INVALID = 2, CYC_VIEW_UNUSABLE = 3 };

// Views that may run; while 0 the dispatcher skips the lookup.
extern uint32_t cyc_ramview_usable;

void cyc_ramview_power_on();
uint32_t cyc_ramview_count();
int cyc_ramview_find(uint16_t pc);
void cyc_ramview_run(int view);
void cyc_ramview_interp(uint16_t pc);
void cyc_ramview_frame_end();

// The views' validity states, for snapshots (size 0 while there are none).
size_t cyc_ramview_validity_size();
void cyc_ramview_validity_get(void *dst);
void cyc_ramview_validity_set(const void *src);
// After a save-state load: every usable view must be validated again.
void cyc_ramview_revalidate();
// One line per view: index, hash, entries, bytes, segments and state.
void cyc_ramview_list(FILE *f);

// Capture of RAM code run on the interpreter.
void cyc_ramview_capture_start();
bool cyc_ramview_capturing();
// Merges the log at path into the recorded data and rewrites it (through
// "path.tmp"); the number of "insn" lines written, or -1 (an existing log
// that cannot be read whole is left as it was).
int cyc_ramview_capture_write(const char *path, const char *program);
// The log of the recorded data, for a host that reads (at most
// cyc_ramview_capture_log_bound() bytes), merges and writes the file itself;
// the number of "insn" lines, or -1 when capturing is off.
int cyc_ramview_capture_text(const char *program, std::string *out);
// The largest log the writer makes, and so the most a merge reads.
uint64_t cyc_ramview_capture_log_bound();
// Stops capturing and frees the recorded data.
void cyc_ramview_capture_discard();
// Adds the records of a log's text to the recorded data (the merge step of
// cyc_ramview_capture_write); the number of lines applied, or -1 when
// capturing is off.
int cyc_ramview_capture_merge(const char *text, size_t size);
// Whether a file's text is a capture log a host may merge and replace:
// empty (a new log), or the writer's first header line and then only
// records the merge takes, comments and blank lines. False with the number
// of the first line that is none of these in bad_line.
bool cyc_ramview_capture_check(const char *text, size_t size, size_t *bad_line);

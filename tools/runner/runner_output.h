// Output files of the runner. A new or regular file is written under a
// temporary name beside it and moved into place only when the whole run has
// succeeded, so a failed run leaves nothing behind and never half a file; a
// device or pipe that already exists (/dev/null, a FIFO) is written in place.
// Every failure keeps the system's reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct runner_output {
    std::string path;   // where the file ends up
    std::string temp;   // the name written to; empty when written in place
    FILE *f = nullptr;
    bool seekable = false;
    std::string error;  // the first failure, empty while all is well
    int signal_slot = -1;  // where the temporary name waits for a signal, -1 none
};

// Opens the output (creating the temporary file); false with o->error set.
bool runner_output_open(runner_output *o, const char *path);
// Appends bytes; false (and error set) on a short write.
bool runner_output_write(runner_output *o, const void *data, size_t size);
// Overwrites bytes at offset from the start and returns to the end.
bool runner_output_patch(runner_output *o, uint64_t offset, const void *data, size_t size);
// Flushes and closes; false when any write, the flush or the close failed.
bool runner_output_close(runner_output *o);
// Moves the closed temporary file into place.
bool runner_output_commit(runner_output *o);
// Closes and removes the temporary file (a file written in place stays).
void runner_output_discard(runner_output *o);

// From now on SIGINT and SIGTERM (and SIGHUP, SIGQUIT, SIGPIPE and SIGXFSZ
// where there are) remove every temporary file not yet committed or
// discarded, and every name kept by runner_signal_keep, and end the program
// with the signal's own status. A signal the program was started with
// ignored stays ignored.
void runner_output_remove_on_signal();

// Keeps a name for that removal until it is dropped: a file, or a folder
// removed once the files kept in it are gone. The slot, or -1 when every
// slot is taken (the name is then left to the caller).
int runner_signal_keep(const std::string &path);
// Drops a kept name (nothing when the slot is -1) and sets the slot to -1.
void runner_signal_drop(int *slot);

// True when two paths name one file on disk: the same file where both exist
// (./x and x, a link and its target), else the same absolute path once
// made normal. Devices and pipes (/dev/null given twice) never clash.
bool runner_same_file(const char *a, const char *b);

// A file a program reads or writes, by the option that names it ("--png",
// "the image", "the source"); a null path is a file not given.
struct runner_named_file {
    const char *option;
    const char *path;
};

// No output may name an input (it would replace it) nor another output
// (only the last written would be left), compared by runner_same_file.
// False with a message in err naming the two.
bool runner_files_apart(const runner_named_file *inputs, size_t input_count, const runner_named_file *outputs,
                        size_t output_count, char *err, size_t cap);

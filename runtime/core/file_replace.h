// Replacing a file whole and durably. The new bytes go to "<path>.tmp" and
// reach the disk before that file takes the target's name; the move itself
// is written through (on POSIX the folder's entry is flushed after it). After
// a failure, a crash or a power loss the target is the old file or the new
// one, whole: many file systems otherwise keep a renamed file's new name with
// its data still unwritten. A failure leaves the target untouched, removes
// the temporary file and is returned.
#pragma once
#include <cstddef>

// A path in the system's own form: UTF-16 on Windows, bytes (UTF-8) elsewhere.
#ifdef _WIN32
typedef wchar_t cyc_path_char;
#else
typedef char cyc_path_char;
#endif

// False (and the old file untouched) when the temporary file cannot be made,
// any write, the flush, the close or the replacement fails, or the temporary
// name would be longer than 1,099 characters. The path is narrow text: on
// Windows in the ANSI code page.
bool cyc_file_replace(const char *path, const void *data, size_t size);

// The same for a path in the system's form, of any length.
bool cyc_file_replace_os(const cyc_path_char *path, const void *data, size_t size);

// The last steps alone, for a "<path>.tmp" another writer made whole (the
// system's profile functions write the settings file by name): its data
// flushed to the disk, then moved over path. False, with the temporary file
// removed, when any step fails.
bool cyc_file_commit_os(const cyc_path_char *path);

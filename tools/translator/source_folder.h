// The folder of a translation's sources, replaced in one step. The new
// sources are written into a fresh folder beside it, every other file of
// the folder goes along under a second name (a hard link), a source whose
// text is unchanged is linked too (its time kept, so the build does not
// compile it again), and the two folders are exchanged by one rename. A run
// that fails or is stopped at any point leaves the folder whole: the last
// translation's or the new one's, never a mix of the two, whose bank code
// would run against the other image's descriptor.
#pragma once
#include <string>
#include <vector>

struct trans_source {
    std::string name;  // a file name in the folder
    std::string text;
};

// The names of a translation's own files (native.cpp, ram_views.cpp and
// bank_XX.cpp): one of the last translation that the new one does not write
// is left out of the new folder rather than carried.
bool trans_is_source_name(const std::string &name);

// Replaces the sources of dir (created when missing; a link to a folder
// replaces the folder it names) by sources. A folder inside dir is refused:
// it cannot be carried by a link. False with "path: reason" in error, the
// folder then as it was. step, when given, is called before each file is
// written or linked and on each side of the exchange (a test stops the run
// there).
bool trans_replace_sources(const std::string &dir, const std::vector<trans_source> &sources, std::string *error,
                           void (*step)() = nullptr);

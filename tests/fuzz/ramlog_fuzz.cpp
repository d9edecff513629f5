// Capture-log text from the fuzzer's input: checked as a host checks a log
// before it replaces one, merged into an empty capture store, then the store
// written out as a log's text again. The text is what
// cyc_ramview_capture_write puts in the file; writing it there would only
// add a durable file replacement (two flushes to the disk) to every run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/ramview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t bad_line = 0;
    cyc_ramview_capture_check(reinterpret_cast<const char *>(data), size, &bad_line);
    cyc_ramview_capture_start();
    cyc_ramview_capture_merge(reinterpret_cast<const char *>(data), size);
    std::string text;
    cyc_ramview_capture_text("fuzz", &text);
    cyc_ramview_capture_discard();
    return 0;
}

// Save-state images changed by the fuzzer's input (tests/services/
// state_fuzz.h): a refused image leaves the machine as it was, an accepted
// one runs a frame that ends within a bound of cycles with PRG and CHR ROM
// unchanged, and saves and loads again. The machines are the services
// tests' own image under each variant the image has a section for, and a
// PAL machine with CHR ROM whose program runs both DMA units and writes
// into every pattern slot each frame.
#include <cstddef>
#include <cstdint>

#include "tests/services/services_image.h"
#include "tests/services/state_fuzz.h"

namespace {

struct fuzz_machines {
    std::vector<state_fuzz_machine> machines;
    std::vector<std::vector<uint8_t>> images;
};

const fuzz_machines &machines() {
    static const fuzz_machines m = [] {
        fuzz_machines f;
        f.machines = {{services_test_image(), false, 0, 0},
                      {services_test_image(true), false, 2, 0},
                      {services_test_image(), true, 1, 0},
                      {services_dma_image(true), true, 0, 0}};
        for (const state_fuzz_machine &m : f.machines) {
            state_fuzz_boot(m);
            for (int frame = 0; frame < 4; frame++) cyc_run_frame();
            f.images.push_back(state_save_image());
        }
        return f;
    }();
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz_machines &m = machines();
    if (state_fuzz_one(m.machines, m.images, data, size) == state_fuzz_result::broken) __builtin_trap();
    return 0;
}

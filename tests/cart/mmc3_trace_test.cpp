// The MMC3 counter trace, in a process of its own: the environment is read
// once, at the first counted edge.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/cart/cart_ppu.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/trace.h"
#include "tests/cart/boards_fixture.h"

TEST(Mmc3Trace, PrintsOneLinePerCountedEdge) {
#ifdef _WIN32
    _putenv_s("CYC_MMC3_TRACE", "1");
#else
    setenv("CYC_MMC3_TRACE", "1", 1);
#endif
    board_cart cart;
    cart.load({4, 0, 0, 128, 128, 0, 8, 0});
    board_write(0xC000, 0);
    board_write(0xE001, 0);
    cyc_trace_cycle = 77;
    ppu.scanline = 12;
    ppu.dot = 260;
    ppu.vbus = 0x1FF0;
    ::testing::internal::CaptureStderr();
    hw_cart_ppu_addr_watched(0x0FF0);
    hw.cycles += 3;
    hw_cart_ppu_addr_watched(0x1FF0);
    hw_cart_ppu_addr_watched(0x1FF0);  // no edge, no line
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "MMC3 clk tc=77 sl=12 dot=260 ctr=00 out=1 vbus=1FF0\n");
}

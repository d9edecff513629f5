// The off-screen objects on the synthetic game image in its level: the
// scene test, early spawning from the level's object list, the camera-read
// filter and the re-runs at scanline 8 with their alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/enemies.h"
#include "game/wide.h"
#include "runtime/cart/cart.h"
#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/picture/render.h"
#include "runtime/services/mod.h"
#include "runtime/services/snapshot.h"
#include "runtime/services/state_hash.h"
#include "tests/game/game_image.h"
#include "tests/test_machine.h"

namespace {

class Enemies : public cyc_game_image_test {
protected:
    uint8_t *ram = nullptr;
    void SetUp() override {
        cyc_game_image_test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Returning here keeps a skipped or already failed base setup from booting; the ASSERTs
        // below end the test on failure, and the 100 frames must bring the machine to where the
        // scene test passes.
        ASSERT_TRUE(cyc_game_boot_wide(image, oxlo_wide_capture));
        oxlo_enemies_enable(true);
        for (int f = 0; f < 100; f++) cyc_run_frame();
        ram = cyc_cpu_ram();
        ASSERT_TRUE(oxlo_enemies_scene(ram));
    }
    void TearDown() override {
        // Drops the enemies hooks and the run observer and observed line, so the next test starts
        // without them.
        oxlo_enemies_enable(false);
        cyc_run_observer = nullptr;
        hw_observe_line = -1;
    }
    void set_camera(int x) {
        // The camera is a 16-bit x split into two RAM bytes: 512 pokes 2 high and 0 low.
        cyc_mod_poke(OXLO_CAM_X_HI, (uint8_t)(x >> 8));
        cyc_mod_poke(OXLO_CAM_X_LO, (uint8_t)x);
    }
    void free_slots() {
        // State 0 is what the tests read as a free slot, and unspawned slots are expected to stay
        // at 0.
        for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) cyc_mod_poke(OXLO_OBJ_STATE + i, 0);
    }
    // Entries of type, column, row; ended by $FF unless end is false.
    void set_list(const std::vector<uint8_t> &entries, bool end = true) {
        // Clears the spawned flags of 64 entries, so bit 7 left by an earlier case does not make
        // an entry skip.
        for (int j = 0; j < 64; j++) cyc_mod_poke(OXLO_OBJ_SPAWNED + j, 0);
        for (size_t i = 0; i < entries.size(); i++) cyc_mod_poke((uint16_t)(OXLO_OBJ_LIST + i), entries[i]);
        if (end) cyc_mod_poke((uint16_t)(OXLO_OBJ_LIST + entries.size()), 0xFF);
    }
    // The y high byte is always 0, so y stays within one 256-pixel band; defaults are y $90 and
    // type 1.
    void place(int slot, int state, int x, int y = 0x90, int type = 1) {
        cyc_mod_poke(OXLO_OBJ_STATE + slot, (uint8_t)state);
        cyc_mod_poke(OXLO_OBJ_XLO + slot, (uint8_t)x);
        cyc_mod_poke(OXLO_OBJ_XHI + slot, (uint8_t)(x >> 8));
        cyc_mod_poke(OXLO_OBJ_YLO + slot, (uint8_t)y);
        cyc_mod_poke(OXLO_OBJ_YHI + slot, 0);
        cyc_mod_poke(OXLO_OBJ_TYPE + slot, (uint8_t)type);
    }
    // The camera the capture takes: the RAM camera corrected by the scroll
    // of the last frame's scanline 8.
    int capture_camera() {
        int x, y;
        oxlo_wide_frame_camera(ram, &x, &y);
        // Only the x half of the capture's camera is used by the tests.
        return x;
    }
    // Breaks the object routine's guard: its third byte no longer $06.
    void break_guard() {
        size_t size = 0;
        uint8_t *prg = cyc_mod_prg_data_rw(&size);
        ASSERT_NE(prg, nullptr);
        // Size minus 16 KB is the start of the second-last 8 KB bank, seen at $C000, so the
        // routine's address minus $C000 plus 2 lands on its third byte.
        const size_t at = size - 2 * 8192 + (OXLO_OBJECT_ROUTINE + 2 - 0xC000);  // $C000: the second-last bank
        ASSERT_EQ(prg[at], 0x06);
        prg[at] = 0x07;
        // Reading the byte back through the CPU address proves the patched bank is the one mapped
        // there.
        ASSERT_EQ(cyc_mod_peek(OXLO_OBJECT_ROUTINE + 2), 0x07);
    }
};

// XOR of the machine hash and the memory state hash, compared before and after a capture to show
// it leaves no trace.
uint64_t machine_hash() { return cyc_test_machine_hash() ^ cyc_mem_state_hash(); }

TEST_F(Enemies, SceneTestFailsOnEachCondition) {
    struct change {
        uint16_t addr;
        uint8_t value;
    } const changes[] = {
        {OXLO_TILESET, 0}, {OXLO_TILESET, 7},  {OXLO_TILESET, 15}, {0x03EF, 1}, {OXLO_LEVEL_W, 0},
        {OXLO_LEVEL_W, 15}, {0x0100, 0xC1},    {0x0101, 1},        {0x0561, 0}, {0x055F, 1},
        {0x03DE, 1},        {0x0559, 1},       {0x0014, 1},
    };
    std::vector<uint8_t> copy(ram, ram + 2048);
    // The four tilesets 1, 6, 8 and 14 pass on an otherwise unchanged copy of the 2 KB of RAM.
    for (uint8_t t : {1, 6, 8, 14}) {
        copy[OXLO_TILESET] = t;
        EXPECT_TRUE(oxlo_enemies_scene(copy.data())) << int(t);
    }
    for (const change &c : changes) {
        // Each row changes one byte of a fresh copy, so every failure comes from that one
        // condition alone.
        std::vector<uint8_t> changed(ram, ram + 2048);
        changed[c.addr] = c.value;
        EXPECT_FALSE(oxlo_enemies_scene(changed.data())) << std::hex << c.addr << " = " << int(c.value);
    }
    // The work RAM byte is read live.
    cyc_mod_poke(0x7974, 1);
    // The copy still passes on its own bytes, so this failure can only come from the byte at $7974
    // read from the machine itself.
    EXPECT_FALSE(oxlo_enemies_scene(copy.data()));
}

TEST_F(Enemies, WindowFollowsTheCameraWithinTheLevel) {
    struct {
        int camera, left;
    } const cases[] = {{0, 0}, {85, 0}, {86, 1}, {512, 427}, {1280, 1195}, {1450, 1365}, {1451, 1366}, {6 * 256, 1366}};
    for (const auto &c : cases) {
        set_camera(c.camera);
        EXPECT_EQ(oxlo_enemies_camera(ram), c.left) << c.camera;
    }
}

TEST_F(Enemies, OffInstallsNothingAndDoesNothing) {
    // Enabling in SetUp installed the read policy; switching off must remove it again.
    EXPECT_NE(cyc_cpu_ram_read_policy, nullptr);
    oxlo_enemies_enable(false);
    EXPECT_EQ(cyc_cpu_ram_read_policy, nullptr);
    free_slots();
    set_camera(512);
    set_list({1, 40, 9});
    place(5, 2, 512 + 250);
    // A listed entry inside the window and an active object beyond the view are ready, yet slot 4
    // stays free and no layer gets sprites.
    oxlo_enemies_tick();
    EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_STATE + 4), 0);
    oxlo_enemies_capture();
    for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) EXPECT_FALSE(oxlo_enemies_layers()[i].has_sprites);
}

// The camera at 512 puts the window's left edge at 427: objects from x 363
// to 869 spawn.
TEST_F(Enemies, TickSpawnsListedObjectsInsideTheWindow) {
    struct spawn_case {
        const char *what;
        std::vector<uint8_t> list;  // type, column, row
        bool end;
        std::vector<int> busy;      // slots taken beforehand
        // Free slots are filled from 4 downwards, so entry k of spawned lands in the k-th free
        // slot counted from 4.
        std::vector<int> spawned;   // list entries expected spawned, in slot order 4, 3, ...
    } const cases[] = {
        {"first entry ends the list", {}, true, {}, {}},
        {"no end among 48 entries", std::vector<uint8_t>(48 * 3, 30), false, {}, {}},
        {"in order into 4, 3, 2", {1, 30, 9, 2, 40, 9, 3, 50, 8}, true, {}, {0, 1, 2}},
        {"window edges", {1, 22, 9, 1, 23, 9, 1, 54, 9, 1, 55, 9}, true, {}, {1, 2}},
        {"type $41 and $B4 up never", {0x41, 30, 9, 0xB4, 31, 9, 0xB3, 32, 9}, true, {}, {2}},
        {"slots 4 and 3 busy", {1, 30, 9}, true, {4, 3}, {0}},
        {"all five busy", {1, 30, 9}, true, {0, 1, 2, 3, 4}, {}},
        {"two free for three", {1, 30, 9, 2, 40, 9, 3, 50, 9}, true, {4, 2, 0}, {0, 1}},
    };
    for (const spawn_case &c : cases) {
        SCOPED_TRACE(c.what);
        free_slots();
        set_camera(512);
        // Fill the whole list area so a missing terminator is seen.
        for (int i = 0; i < 48 * 3 + 3; i++) cyc_mod_poke((uint16_t)(OXLO_OBJ_LIST + i), 0x30);
        set_list(c.list, c.end);
        // Busy slots get state 2 at x 0, which also keeps them out of the free order built below.
        for (int s : c.busy) place(s, 2, 0);
        oxlo_enemies_tick();
        // With busy {4, 2, 0} the free order is 3, 1, so in "two free for three" entries 0 and 1
        // go to slots 3 and 1 and entry 2 finds no slot.
        std::vector<int> free_order;
        for (int s = 4; s >= 0; s--) {
            bool busy = false;
            for (int b : c.busy) busy = busy || b == s;
            if (!busy) free_order.push_back(s);
        }
        for (size_t k = 0; k < free_order.size(); k++) {
            const int slot = free_order[k];
            // Free slots past the spawned count must stay at state 0.
            if (k >= c.spawned.size()) {
                EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_STATE + slot), 0) << "slot " << slot;
                continue;
            }
            const int j = c.spawned[k];
            // Columns and rows are 16 pixels: in "window edges" column 22 gives x 352 and column
            // 55 gives 880, both outside 363..869, while 23 and 54 spawn.
            const int x = c.list[3 * j + 1] * 16, row = c.list[3 * j + 2];
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_STATE + slot), 1) << "slot " << slot;
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_XLO + slot), x & 0xFF);
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_XHI + slot), x >> 8);
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_YLO + slot), (row * 16) & 0xFF);
            // Row 9 gives y 144 = $90 low and 0 high; the high byte is row >> 4.
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_YHI + slot), row >> 4);
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_TYPE + slot), c.list[3 * j]);
            EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_LIST_INDEX + slot), j);
        }
        // Spawned flags are checked only on terminated lists; bit 7 must be set exactly on the
        // entries that spawned.
        for (size_t j = 0; j < c.list.size() / 3 && c.end; j++) {
            bool expected = false;
            for (int s : c.spawned) expected = expected || s == (int)j;
            EXPECT_EQ((cyc_mod_peek((uint16_t)(OXLO_OBJ_SPAWNED + j)) & 0x80) != 0, expected) << "entry " << j;
        }
    }
}

TEST_F(Enemies, TickSkipsEntriesAlreadySpawned) {
    free_slots();
    set_camera(512);
    set_list({1, 30, 9, 2, 40, 9});
    cyc_mod_poke(OXLO_OBJ_SPAWNED + 0, 0x80);
    oxlo_enemies_tick();
    // Entry 0 is pre-marked, so entry 1 takes slot 4 and slot 3 stays free.
    EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_LIST_INDEX + 4), 1);
    EXPECT_EQ(cyc_mod_peek(OXLO_OBJ_STATE + 3), 0);
}

TEST_F(Enemies, CameraReadsSeeTheWindowEdges) {
    set_camera(512);  // left 427 = $1AB, left + 170 = 597 = $255
    struct read_case {
        uint16_t pc, index;
        uint8_t y, value, expected;
    } const cases[] = {
        {OXLO_CAMERA_LO_READ, OXLO_CAM_X_LO, 3, 0x00, 0xAB}, {OXLO_CAMERA_LO_READ, OXLO_CAM_X_LO, 2, 0x00, 0x55},
        {OXLO_CAMERA_HI_READ, OXLO_CAM_X_HI, 1, 0x02, 0x01}, {OXLO_CAMERA_HI_READ, OXLO_CAM_X_HI, 0, 0x02, 0x02},
        {OXLO_CAMERA_LO_READ, 0x00FE, 3, 0x42, 0x42},        {OXLO_CAMERA_HI_READ, OXLO_CAM_X_LO, 3, 0x42, 0x42},
        {OXLO_CAMERA_LO_READ + 1, OXLO_CAM_X_LO, 3, 0x42, 0x42},
    };
    // Y selects which edge byte a read returns, so it is saved here and restored at the end of the
    // test.
    const uint8_t y_was = cpu.y;
    // Y 3 and 1 give the low and high bytes of the left edge ($AB, $01), Y 2 and 0 those of the
    // right edge ($55, $02); another index or a pc off by one returns the value read.
    for (const read_case &c : cases) {
        cpu.y = c.y;
        EXPECT_EQ(cyc_cpu_ram_read_policy(c.pc, c.index, c.value), c.expected)
            << std::hex << c.pc << " " << c.index << " y " << int(c.y);
    }
    // Inside a scope, outside a level or with the routine changed: unchanged.
    cpu.y = 3;
    ASSERT_TRUE(cyc_mod_isolate_begin());
    EXPECT_EQ(cyc_cpu_ram_read_policy(OXLO_CAMERA_LO_READ, OXLO_CAM_X_LO, 0x42), 0x42);
    cyc_mod_isolate_end();
    // Setting $0014 leaves the level as far as the filter is concerned; it is cleared again before
    // the guard is broken.
    cyc_mod_poke(0x0014, 1);
    EXPECT_EQ(cyc_cpu_ram_read_policy(OXLO_CAMERA_LO_READ, OXLO_CAM_X_LO, 0x42), 0x42);
    cyc_mod_poke(0x0014, 0);
    break_guard();
    EXPECT_EQ(cyc_cpu_ram_read_policy(OXLO_CAMERA_LO_READ, OXLO_CAM_X_LO, 0x42), 0x42);
    cpu.y = y_was;
}

// Objects just beyond the native view's 192 pixels are re-run; the machine
// comes back exactly as it was.
TEST_F(Enemies, CaptureReRunsObjectsOutsideTheNativeView) {
    free_slots();
    set_camera(512);
    const int cam = capture_camera();
    // x 191 is still inside the native 192 pixels and 192 just outside, the boundary the expected
    // table checks.
    place(0, 2, cam + 191);
    place(1, 2, cam + 192);
    place(2, 1, cam + 250);          // just spawned
    place(3, 2, cam - 20, 0x90, 2);  // left of the view
    place(5, 2, cam + 100);          // in the native view
    place(6, 2, cam + 500);          // beyond the window
    const uint64_t before = machine_hash();
    oxlo_enemies_capture();
    // The re-runs must restore every bit of machine state they touch.
    EXPECT_EQ(machine_hash(), before);
    const oxlo_enemies_layer *layers = oxlo_enemies_layers();
    const bool expected[OXLO_ENEMY_SLOTS] = {false, true, false, true, false, false, false, false};
    for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) EXPECT_EQ(layers[i].has_sprites, expected[i]) << "slot " << i;
    // Each re-run draws its object 64 pixels right of its camera.
    for (int i : {1, 3}) {
        const int x = cam + (i == 1 ? 192 : -20);
        // The layer's camera sits 64 pixels left of the object, so its first sprite is at x 64 and
        // the second 8 pixels further, at 72.
        EXPECT_EQ(layers[i].camera_x, x - 64);
        EXPECT_EQ(layers[i].sprites[3], 64) << "slot " << i;
        EXPECT_EQ(layers[i].sprites[7], 72) << "slot " << i;
        // A sprite's stored y is one less than the object's y of $90.
        EXPECT_EQ(layers[i].sprites[0], 0x90 - 1);
        EXPECT_EQ(layers[i].sprites[8], 0xF8) << "the rest of the page stays hidden";
        // The alignment offset stays within the reach of 8 pixels either way.
        EXPECT_GE(layers[i].dx, -8);
        EXPECT_LE(layers[i].dx, 8);
    }
    EXPECT_EQ(layers[3].sprites[1], 0x09) << "type 2's tile";
}

TEST_F(Enemies, BrokenGuardOpensAndClosesTheScopeWithoutALayer) {
    free_slots();
    const int cam = capture_camera();
    place(1, 2, cam + 250);
    break_guard();
    cyc_mod_stats_record was, now;
    cyc_mod_stats(&was);
    const uint64_t before = machine_hash();
    oxlo_enemies_capture();
    cyc_mod_stats(&now);
    EXPECT_EQ(machine_hash(), before);
    // With the guard broken the scope still opens and closes once, but only one call runs and slot
    // 1 gets no layer.
    EXPECT_EQ(now.scopes, was.scopes + 1);
    EXPECT_EQ(now.calls, was.calls + 1) << "only the sprite routine runs";
    EXPECT_FALSE(oxlo_enemies_layers()[1].has_sprites);
}

// The layer of slot 1 against live sprites at chosen offsets.
TEST_F(Enemies, AlignmentTakesTheOffsetMostSpritesAgreeOn) {
    struct align_case {
        const char *what;
        int dx0, dy0, dx1, dy1;  // live sprite 0 and 1 against the layer's
        bool tile0_differs;
        int dx, dy;
    } const cases[] = {
        {"both agree", 3, 2, 3, 2, false, 3, 2},
        {"a tie goes to the earlier", -1, 0, 3, 2, false, -1, 0},
        {"out of reach", 9, 0, 0, -9, false, 0, 0},
        {"at the reach", -8, 8, 5, 5, false, -8, 8},
        {"tile differs", 1, 1, 4, 4, true, 4, 4},
    };
    free_slots();
    const int cam = capture_camera();
    place(1, 2, cam + 200);
    oxlo_enemies_capture();
    const oxlo_enemies_layer layer = oxlo_enemies_layers()[1];
    ASSERT_TRUE(layer.has_sprites);
    uint8_t *oam = cyc_render_oam();
    std::vector<uint8_t> live(oam, oam + 256);
    for (const align_case &c : cases) {
        SCOPED_TRACE(c.what);
        // $F8 hides every other sprite, so only the two placed below take part in the vote.
        std::memset(oam, 0xF8, 256);
        const int offsets[2][2] = {{c.dx0, c.dy0}, {c.dx1, c.dy1}};
        for (int j = 0; j < 2; j++) {
            oam[4 * j] = (uint8_t)(layer.sprites[4 * j] + offsets[j][1]);
            oam[4 * j + 1] = (uint8_t)(layer.sprites[4 * j + 1] ^ (j == 0 && c.tile0_differs ? 2 : 0));
            oam[4 * j + 2] = layer.sprites[4 * j + 2];
            // A live x is the layer's screen x, its camera minus the capture camera plus the
            // sprite's x, moved by the case's dx.
            oam[4 * j + 3] = (uint8_t)(layer.camera_x + layer.sprites[4 * j + 3] + offsets[j][0] - cam);
        }
        oxlo_enemies_capture();
        // Offsets beyond 8 fall back to 0, 0; a tie keeps sprite 0's offset, and a changed tile on
        // sprite 0 leaves sprite 1's offset alone.
        EXPECT_EQ(oxlo_enemies_layers()[1].dx, c.dx);
        EXPECT_EQ(oxlo_enemies_layers()[1].dy, c.dy);
    }
    // The live OAM is put back so later captures see the game's own sprites.
    std::memcpy(oam, live.data(), 256);
}

TEST_F(Enemies, ResetAndSwitchingOffClearTheLayers) {
    free_slots();
    place(1, 2, capture_camera() + 250);
    // Unary plus turns each capture-less lambda into a plain function pointer; enabling again on
    // each pass is needed because the second clear switches off.
    for (void (*clear)() : {+[] { oxlo_enemies_reset(); }, +[] { oxlo_enemies_enable(false); }}) {
        oxlo_enemies_enable(true);
        oxlo_enemies_capture();
        ASSERT_TRUE(oxlo_enemies_layers()[1].has_sprites);
        clear();
        for (int i = 0; i < OXLO_ENEMY_SLOTS; i++) EXPECT_FALSE(oxlo_enemies_layers()[i].has_sprites);
    }
}

}  // namespace

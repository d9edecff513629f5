// Savestate hooks in the save-state image: one "MOD " section per hook in
// registry order, validators before anything is applied, set callbacks
// after, and the sections a hook does or does not own. Hooks stay
// registered for the process, so this is a program of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/services/mod.h"
#include "runtime/services/registry.h"
#include "runtime/services/state.h"
#include "tests/services/services_machine.h"
#include "tests/services/state_image.h"

namespace {

struct hook_calls {
    std::vector<uint8_t> payload;  // what save writes
    bool too_big = false;
    bool accepts = true;
    bool takes = true;
    std::vector<std::vector<uint8_t>> validated, taken;  // the payloads seen
    std::vector<bool> null_data;                         // set called with a null pointer
    std::function<void()> inside_save, inside_validate, inside_set;  // what the callback does besides
};
hook_calls alpha, beta;

// Runs a callback's extra once: a nested save or load may call it again.
void once(std::function<void()> &extra) {
    if (!extra) return;
    std::function<void()> f = std::move(extra);
    extra = nullptr;
    f();
}

size_t save_with(hook_calls &h, uint8_t *dst, size_t capacity) {
    once(h.inside_save);
    if (h.too_big) return capacity + 1;
    if (!h.payload.empty()) std::memcpy(dst, h.payload.data(), h.payload.size());
    return h.payload.size();
}
std::vector<uint8_t> bytes(const uint8_t *data, size_t size) { return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>(); }

size_t alpha_save(uint8_t *dst, size_t capacity) { return save_with(alpha, dst, capacity); }
int alpha_validate(const uint8_t *data, size_t size) {
    once(alpha.inside_validate);
    alpha.validated.push_back(bytes(data, size));
    return alpha.accepts;
}
int alpha_set(const uint8_t *data, size_t size) {
    once(alpha.inside_set);
    alpha.taken.push_back(bytes(data, size));
    alpha.null_data.push_back(data == nullptr && size == 0);
    return alpha.takes;
}
size_t beta_save(uint8_t *dst, size_t capacity) { return save_with(beta, dst, capacity); }
int beta_set(const uint8_t *data, size_t size) {
    beta.taken.push_back(bytes(data, size));
    return beta.takes;
}

class StateHooks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(nes_mod_register_savestate_hook("alpha", alpha_save, alpha_set), 1);
        ASSERT_EQ(nes_mod_register_savestate_validator("alpha", alpha_validate), 1);
        ASSERT_EQ(nes_mod_register_savestate_hook("beta", beta_save, beta_set), 1);
        alpha = hook_calls{};
        beta = hook_calls{};
        alpha.payload = {1, 2, 3};
        ASSERT_TRUE(cyc_test_boot(services_test_image(), 0, 2));
    }
    // The image's "MOD " sections, and the hooks' calls cleared.
    std::vector<uint8_t> image() {
        std::vector<uint8_t> img = state_save_image();
        alpha.validated.clear();
        alpha.taken.clear();
        alpha.null_data.clear();
        beta.taken.clear();
        return img;
    }
};

std::vector<uint8_t> mod_section(const char *id, std::vector<uint8_t> payload) {
    std::vector<uint8_t> data(64, 0);
    std::memcpy(data.data(), id, std::strlen(id));
    for (uint8_t b : payload) data.push_back(b);
    return data;
}

TEST_F(StateHooks, OneSectionPerHookAndBackAgain) {
    const std::vector<uint8_t> img = image();
    state_parts parts = state_split(img);
    const size_t n = parts.sections.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(parts.sections[n - 2].tag, state_tag("MOD "));
    EXPECT_EQ(parts.sections[n - 2].data, mod_section("alpha", {1, 2, 3}));
    EXPECT_EQ(parts.sections[n - 1].data, mod_section("beta", {}));

    EXPECT_EQ(state_load_image(img), "");
    EXPECT_EQ(alpha.validated, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(alpha.taken, (std::vector<std::vector<uint8_t>>{{1, 2, 3}}));
    EXPECT_EQ(beta.taken, (std::vector<std::vector<uint8_t>>{{}}));
}

TEST_F(StateHooks, WhichSectionBelongsToAHook) {
    const state_parts parts = state_split(image());
    const struct row {
        const char *name;
        std::function<void(state_parts &)> change;
        std::vector<uint8_t> seen;  // alpha's payload as validated and set
        bool none;                  // alpha got (null, 0)
    } rows[] = {
        {"no section", [](state_parts &p) { p.sections.erase(p.sections.end() - 2); }, {}, true},
        {"two sections: the later counts", [](state_parts &p) { p.add("MOD ", mod_section("alpha", {9})); }, {9}, false},
        {"a section shorter than its id field",
         [](state_parts &p) {
             p.sections.erase(p.sections.end() - 2);
             p.add("MOD ", {'a', 'l', 'p', 'h', 'a', 0});
         },
         {}, true},
        {"an id that only begins the same",
         [](state_parts &p) {
             p.sections.erase(p.sections.end() - 2);
             p.add("MOD ", mod_section("alphabet", {7}));
         },
         {}, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        state_parts changed = parts;
        r.change(changed);
        alpha.validated.clear();
        alpha.taken.clear();
        alpha.null_data.clear();
        EXPECT_EQ(state_load_image(state_join(changed)), "");
        EXPECT_EQ(alpha.validated, std::vector<std::vector<uint8_t>>{r.seen});
        EXPECT_EQ(alpha.taken, std::vector<std::vector<uint8_t>>{r.seen});
        EXPECT_EQ(alpha.null_data, std::vector<bool>{r.none});
    }
}

TEST_F(StateHooks, RefusalsOfAHook) {
    const std::vector<uint8_t> img = image();
    cyc_run_frame();
    const uint64_t before = services_machine_hash();

    alpha.accepts = false;
    EXPECT_EQ(state_load_image(img), "mod state 'alpha' is incompatible; nothing loaded");
    EXPECT_EQ(services_machine_hash(), before);
    EXPECT_TRUE(alpha.taken.empty());
    EXPECT_TRUE(beta.taken.empty());

    // A hook that does not take its state is warned about; the load stands.
    alpha.accepts = true;
    alpha.takes = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(state_load_image(img), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[cyc state] mod 'alpha' did not take its state\n");
    EXPECT_NE(services_machine_hash(), before);
    EXPECT_EQ(beta.taken.size(), 1u);

    // A payload past 1 MiB: nothing saved.
    alpha.too_big = true;
    uint8_t *data = nullptr;
    size_t size = 0;
    char err[256] = "";
    EXPECT_FALSE(cyc_state_save(&data, &size, err, sizeof err));
    EXPECT_STREQ(err, "mod state 'alpha' does not fit; nothing saved");
    EXPECT_EQ(data, nullptr);
}

// A load from inside a save or a load is refused; the outer one goes on
// with its own image. A save from inside a load is harmless.
TEST_F(StateHooks, SavesAndLoadsFromInsideTheirCallbacks) {
    ASSERT_TRUE(cyc_mod_poke(0x6000, 0x11));
    const std::vector<uint8_t> first = image();
    const uint64_t first_hash = services_machine_hash();
    cyc_run_frame();
    ASSERT_TRUE(cyc_mod_poke(0x6000, 0x22));
    const std::vector<uint8_t> second = image();
    const uint64_t second_hash = services_machine_hash();

    std::string inner_err;
    bool inner_ok = true;
    // The inner image is gone once the callback returns.
    auto load_another = [&] {
        const std::vector<uint8_t> other = second;
        char err[256] = "";
        inner_ok = cyc_state_load(other.data(), other.size(), err, sizeof err);
        inner_err = err;
    };
    const char *const refused = "[cyc state] cyc_state_load inside a save or load of a state\n";
    const struct row {
        const char *name;
        std::function<void()> hook_calls::*where;
    } rows[] = {
        {"set callback", &hook_calls::inside_set},
        {"validator", &hook_calls::inside_validate},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(state_load_image(second), "");
        inner_ok = true;
        alpha.*r.where = load_another;
        beta.taken.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(state_load_image(first), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refused);
        EXPECT_FALSE(inner_ok);
        EXPECT_EQ(inner_err, "loading is refused inside a save or load");
        EXPECT_EQ(services_machine_hash(), first_hash);
        EXPECT_EQ(beta.taken, (std::vector<std::vector<uint8_t>>{{}}));
    }

    // A hook's save callback that loads: refused, and the save is of the
    // machine as it was.
    ASSERT_EQ(state_load_image(second), "");
    alpha.inside_save = load_another;
    testing::internal::CaptureStderr();
    const std::vector<uint8_t> saved = image();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused);
    EXPECT_FALSE(inner_ok);
    ASSERT_EQ(state_load_image(first), "");
    ASSERT_EQ(state_load_image(saved), "");
    EXPECT_EQ(services_machine_hash(), second_hash);

    // A validator that saves: the load still puts its own cartridge record.
    alpha.inside_validate = [] { EXPECT_FALSE(state_save_image().empty()); };
    EXPECT_EQ(state_load_image(first), "");
    EXPECT_EQ(cyc_mod_peek(0x6000), 0x11);
    EXPECT_EQ(services_machine_hash(), first_hash);
}

}  // namespace

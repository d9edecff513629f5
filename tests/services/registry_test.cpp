// The savestate hook and function-entry plugin registries, and the messages
// of hook-site validation. Registrations are never undone, so every test
// registers the same plugins (again, which changes nothing) and validation
// sees one known set whatever ran before.
#include "runtime/services/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/services/hooks.h"

namespace {

// Only the addresses of these callbacks matter. The checks compare the pointers the registry hands
// back, and save_a differs from save_b (and set_a from set_b) so that a replacement shows.
size_t save_a(uint8_t *, size_t) { return 0; }
size_t save_b(uint8_t *, size_t) { return 1; }
int set_a(const uint8_t *, size_t) { return 1; }
int set_b(const uint8_t *, size_t) { return 0; }
int validate_a(const uint8_t *, size_t) { return 1; }

// Registrations return 0 when rejected and 1 when accepted. An id needs text and both callbacks,
// and a known id may be registered again to swap its callbacks while keeping its index and
// validator.
TEST(SavestateRegistry, IdsCallbacksAndCapacity) {
    EXPECT_EQ(nes_mod_register_savestate_hook(nullptr, save_a, set_a), 0);
    EXPECT_EQ(nes_mod_register_savestate_hook("", save_a, set_a), 0);
    EXPECT_EQ(nes_mod_register_savestate_hook("x", nullptr, set_a), 0);
    EXPECT_EQ(nes_mod_register_savestate_hook("x", save_a, nullptr), 0);
    // The 64-character id fails while the 63-character id below succeeds, so 63 characters is the
    // longest id taken.
    EXPECT_EQ(nes_mod_register_savestate_hook(std::string(64, 'i').c_str(), save_a, set_a), 0);
    const std::string id63(63, 'i');
    EXPECT_EQ(nes_mod_register_savestate_hook(id63.c_str(), save_a, set_a), 1);

    // A validator only for a registered id; registering again replaces the
    // callbacks and keeps the validator.
    EXPECT_EQ(nes_mod_register_savestate_validator("nobody", validate_a), 0);
    EXPECT_EQ(nes_mod_register_savestate_validator(id63.c_str(), nullptr), 0);
    EXPECT_EQ(nes_mod_register_savestate_validator(id63.c_str(), validate_a), 1);
    // The count is read before registering again, so the check below can show that a known id adds
    // no entry.
    const int count = nes_mod_savestate_hook_count();
    EXPECT_EQ(nes_mod_register_savestate_hook(id63.c_str(), save_b, set_b), 1);
    EXPECT_EQ(nes_mod_savestate_hook_count(), count);
    // The entry's index is found by searching for its id, because every registration made in the
    // process stays in the table.
    int at = -1;
    for (int i = 0; i < count; i++)
        if (id63 == nes_mod_savestate_hook_id_at(i)) at = i;
    ASSERT_GE(at, 0);
    EXPECT_EQ(nes_mod_savestate_hook_get_at(at), save_b);
    EXPECT_EQ(nes_mod_savestate_hook_validate_at(at), validate_a);
    EXPECT_EQ(nes_mod_savestate_hook_find_set(id63.c_str()), set_b);
    EXPECT_EQ(nes_mod_savestate_hook_find_set("nobody"), nullptr);
    EXPECT_EQ(nes_mod_savestate_hook_find_set(nullptr), nullptr);
    // An index below zero or equal to the count returns null from each lookup.
    EXPECT_EQ(nes_mod_savestate_hook_id_at(-1), nullptr);
    EXPECT_EQ(nes_mod_savestate_hook_id_at(count), nullptr);
    EXPECT_EQ(nes_mod_savestate_hook_get_at(count), nullptr);
    EXPECT_EQ(nes_mod_savestate_hook_validate_at(-1), nullptr);

    // 32 ids at most; a known id is still taken when the registry is full.
    static std::vector<std::string> ids;
    // Fills from whatever count is present up to 32. When the table is already full, as on a
    // repeated run, the loop adds nothing and the checks below still hold.
    for (int i = 0; nes_mod_savestate_hook_count() < 32; i++) {
        ids.push_back("fill-" + std::to_string(i));
        ASSERT_EQ(nes_mod_register_savestate_hook(ids.back().c_str(), save_a, set_a), 1);
    }
    EXPECT_EQ(nes_mod_register_savestate_hook("one too many", save_a, set_a), 0);
    EXPECT_EQ(nes_mod_savestate_hook_count(), 32);
    // Registering id63 again with a full table succeeds, and it restores save_a and set_a as that
    // id's callbacks.
    EXPECT_EQ(nes_mod_register_savestate_hook(id63.c_str(), save_a, set_a), 1);
}

int entry_yes(uint16_t) { return 1; }
int entry_no(uint16_t) { return 0; }
std::vector<uint16_t> entry_calls;
// Records each address it is entered with and returns 0, so a test can see which addresses reached
// it and in what order.
int entry_record(uint16_t addr) {
    entry_calls.push_back(addr);
    return 0;
}

// Counts listener calls. Calls come when the set of enabled plugins changes and on every
// disable-all.
int listener_calls;
void listener() { listener_calls += 1; }

// The plugins of this program, registered by every test. The sites below
// take "at-site" and "unnamed" (by address), and nine plugins named
// "crowd-N" at one site; "wrong-address" names a site at another address
// and "nowhere" names none.
const char *const CROWD[9] = {"crowd-0", "crowd-1", "crowd-2", "crowd-3", "crowd-4",
                              "crowd-5", "crowd-6", "crowd-7", "crowd-8"};
// Registering an unchanged name, address and callback again returns 1 and adds nothing, so each
// test can call this whatever ran before it. A failing ASSERT here returns only from this helper,
// not from the calling test.
void register_plugins() {
    ASSERT_EQ(nes_mod_register_function_entry_plugin("at-site", 0x8100, entry_record), 1);
    ASSERT_EQ(nes_mod_register_function_entry_plugin("unnamed", 0x8200, entry_yes), 1);
    ASSERT_EQ(nes_mod_register_function_entry_plugin("wrong-address", 0x8300, entry_no), 1);
    ASSERT_EQ(nes_mod_register_function_entry_plugin("nowhere", 0x8400, entry_no), 1);
    for (const char *name : CROWD) ASSERT_EQ(nes_mod_register_function_entry_plugin(name, 0x8500, entry_no), 1);
}

// The nameless site at $8200 matches the plugin registered there. The site at $8310 misses
// wrong-address by $10. At $8500, eight named sites and one nameless site face nine crowd plugins.
const cyc_native_hook_site SITES[] = {
    {"at-site", 0x8100, 0, 0},
    {nullptr, 0x8200, 0, 0},
    {"wrong-address", 0x8310, 0, 0},
    {"crowd-0", 0x8500, 0, 0}, {"crowd-1", 0x8500, 0, 0}, {"crowd-2", 0x8500, 0, 0},
    {"crowd-3", 0x8500, 0, 0}, {"crowd-4", 0x8500, 0, 0}, {"crowd-5", 0x8500, 0, 0},
    {"crowd-6", 0x8500, 0, 0}, {"crowd-7", 0x8500, 0, 0}, {nullptr, 0x8500, 0, 0},
};

TEST(PluginRegistry, RegistrationAndSwitches) {
    register_plugins();
    const int count = nes_mod_function_hook_count();
    EXPECT_EQ(nes_mod_register_function_entry_plugin(nullptr, 0x8000, entry_yes), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("", 0x8000, entry_yes), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("at-site", 0x8000, nullptr), 0);
    // The same name again: 1 only for the same address and callback, and
    // the first registration stays.
    EXPECT_EQ(nes_mod_register_function_entry_plugin("at-site", 0x8100, entry_record), 1);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("at-site", 0x8101, entry_record), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("at-site", 0x8100, entry_yes), 0);
    EXPECT_EQ(nes_mod_function_hook_count(), count);
    const char *name = nullptr;
    uint16_t addr = 0;
    // Seeded with 9 so the later check for 0 shows the call wrote the field.
    uint32_t enabled = 9;
    nes_mod_function_entry_fn fn = nullptr;
    // Index 0 is at-site, because register_plugins registers it first and entries are never
    // removed. It reads as disabled because every test ends by disabling all plugins.
    EXPECT_EQ(nes_mod_function_hook_at(0, &name, &addr, &enabled, &fn), 1);
    EXPECT_STREQ(name, "at-site");
    EXPECT_EQ(addr, 0x8100);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(fn, entry_record);
    // An index equal to the count is out of range and returns 0. Any out-pointer may be null when
    // only some fields are wanted.
    EXPECT_EQ(nes_mod_function_hook_at(count, &name, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nes_mod_function_hook_at(0, nullptr, nullptr, nullptr, nullptr), 1);

    nes_mod_function_hooks_set_listener(listener);
    listener_calls = 0;
    EXPECT_EQ(nes_mod_set_function_hook_enabled("nobody", 1), 0);
    EXPECT_EQ(nes_mod_set_function_hook_enabled(nullptr, 1), 0);
    // Any nonzero value enables the plugin: 7 is accepted, and the enabled query then reports 1.
    EXPECT_EQ(nes_mod_set_function_hook_enabled("unnamed", 7), 1);
    EXPECT_EQ(nes_mod_function_hook_enabled("unnamed"), 1);
    EXPECT_EQ(nes_mod_function_hooks_active(), 1);
    EXPECT_EQ(listener_calls, 1);
    EXPECT_EQ(nes_mod_set_function_hook_enabled("unnamed", 1), 1);  // no change, no call
    EXPECT_EQ(listener_calls, 1);
    EXPECT_EQ(nes_mod_function_hook_enabled("nobody"), 0);
    EXPECT_EQ(nes_mod_function_hook_enabled(nullptr), 0);

    // Entry calls go to the enabled plugins of the address in order.
    EXPECT_EQ(nes_mod_set_function_hook_enabled("at-site", 1), 1);
    entry_calls.clear();
    // Read before the two entry calls. It rises by only one across them, so the call at $8100,
    // whose plugin returned 0, added no hit.
    const uint64_t hits = nes_mod_function_hook_hits();
    EXPECT_EQ(nes_mod_function_entry(0x8100), 0);
    EXPECT_EQ(entry_calls, std::vector<uint16_t>{0x8100});
    EXPECT_EQ(nes_mod_function_entry(0x8200), 1);
    EXPECT_EQ(nes_mod_function_hook_hits(), hits + 1);
    EXPECT_EQ(nes_mod_function_entry(0x8300), 0);  // registered, not enabled

    nes_mod_disable_all_function_hooks();
    EXPECT_EQ(nes_mod_function_hooks_active(), 0);
    // Three listener calls: enabling unnamed, enabling at-site, then this disable-all.
    EXPECT_EQ(listener_calls, 3);
    EXPECT_EQ(nes_mod_function_entry(0x8200), 0);
    nes_mod_disable_all_function_hooks();  // nothing enabled: the listener still hears it
    EXPECT_EQ(listener_calls, 4);
    nes_mod_function_hooks_set_listener(nullptr);
}

// Points the validator at the given table and runs it with stderr captured. The program's own
// table is restored before returning, so later validation sees cyc_native_hook_sites again; result
// receives the validator's return value.
std::string validation_output(const cyc_native_hook_site *sites, uint32_t count, int *result) {
    cyc_hooks_sites = sites;
    cyc_hooks_site_count = count;
    testing::internal::CaptureStderr();
    *result = cyc_hooks_validate();
    cyc_hooks_sites = cyc_native_hook_sites;
    cyc_hooks_site_count = cyc_native_hook_site_count;
    return testing::internal::GetCapturedStderr();
}

TEST(HookSites, ValidationMessages) {
    register_plugins();
    int result = -1;
    const std::string out = validation_output(SITES, sizeof SITES / sizeof SITES[0], &result);
    // 0 means validation failed. at-site and unnamed match their sites and print nothing,
    // wrong-address gets two lines (wrong address, then undeclared), and crowd-8 is the ninth
    // plugin at $8500.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out,
              "[cyc hooks] plugin wrong-address registered at $8300, but game.toml declares that site at $8310\n"
              "[cyc hooks] plugin wrong-address registered at $8300: this program declares no such "
              "[[mod_function_hook]] site (game.toml)\n"
              "[cyc hooks] plugin nowhere registered at $8400: this program declares no such "
              "[[mod_function_hook]] site (game.toml)\n"
              "[cyc hooks] more than 8 plugins at site  $8500\n"
              "[cyc hooks] plugin crowd-8 registered at $8500: this program declares no such "
              "[[mod_function_hook]] site (game.toml)\n");
    // Disarmed after a failed validation, whatever is enabled.
    EXPECT_EQ(nes_mod_set_function_hook_enabled("at-site", 1), 1);
    EXPECT_FALSE(cyc_hooks_armed);

    // Without sites every plugin is reported.
    const std::string none = validation_output(SITES, 0, &result);
    EXPECT_EQ(result, 0);
    std::string expected;
    // The expected text is built from the registry itself in index order, so it covers every
    // plugin registered anywhere in the process.
    for (int i = 0; i < nes_mod_function_hook_count(); i++) {
        const char *name;
        uint16_t addr;
        nes_mod_function_hook_at(i, &name, &addr, nullptr, nullptr);
        char line[200];
        std::snprintf(line, sizeof line,
                      "[cyc hooks] plugin %s registered at $%04X: this program declares no such "
                      "[[mod_function_hook]] site (game.toml)\n",
                      name, addr);
        expected += line;
    }
    EXPECT_EQ(none, expected);
    // Leaves no plugin enabled for whatever runs next, because the registry outlives each test.
    nes_mod_disable_all_function_hooks();
}

}  // namespace

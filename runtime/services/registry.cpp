// The savestate hook registry and the function-entry plugin registry. Both
// keep their entries in registration order and never remove one.
#include "runtime/services/registry.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Savestate hooks

namespace {
namespace savestate {

// Fixed capacity: a registration beyond this many distinct ids is refused.
constexpr int CAPACITY = NES_MOD_SAVESTATE_HOOKS_MAX;
// Entries 0 to s_count - 1 are in use, in registration order; ids stay unique because registering
// a known id reuses its entry.
nes_mod_savestate_hook s_hooks[CAPACITY];
int s_count;

// Linear search by exact id; a null id finds nothing, so callers treat it as unknown.
nes_mod_savestate_hook *find(const char *id) {
    if (!id) return nullptr;
    for (int i = 0; i < s_count; i++)
        if (std::strcmp(s_hooks[i].id, id) == 0) return &s_hooks[i];
    return nullptr;
}

// Bounds-checked lookup for the index accessors; any index outside 0 to s_count - 1 gives null.
const nes_mod_savestate_hook *at(int index) { return index >= 0 && index < s_count ? &s_hooks[index] : nullptr; }

}  // namespace savestate
}  // namespace

// Returns 1 on success. Registering a known id again only replaces save and set, keeping its slot
// and any validator; a new id takes the next slot. Null arguments, an empty id, an id over 63
// characters or a full registry give 0.
int nes_mod_register_savestate_hook(const char *id, nes_mod_savestate_save_fn save, nes_mod_savestate_set_fn set) {
    using namespace savestate;
    if (!id || !save || !set) return 0;
    const size_t len = std::strlen(id);
    if (len == 0 || len > 63) return 0;
    nes_mod_savestate_hook *hook = find(id);
    if (!hook) {
        if (s_count == CAPACITY) return 0;
        hook = &s_hooks[s_count++];
        // Zeroing first leaves validate null and guarantees a terminator, since at most 63 of the
        // 64 id bytes are copied.
        std::memset(hook, 0, sizeof *hook);
        std::memcpy(hook->id, id, len);
    }
    hook->save = save;
    hook->set = set;
    return 1;
}

// The id must already be registered; a validator set here survives a later re-registration of that
// id.
int nes_mod_register_savestate_validator(const char *id, nes_mod_savestate_validate_fn validate) {
    nes_mod_savestate_hook *hook = savestate::find(id);
    if (!hook || !validate) return 0;
    hook->validate = validate;
    return 1;
}

int nes_mod_savestate_hook_count() { return savestate::s_count; }

const char *nes_mod_savestate_hook_id_at(int index) {
    const nes_mod_savestate_hook *hook = savestate::at(index);
    return hook ? hook->id : nullptr;
}

nes_mod_savestate_save_fn nes_mod_savestate_hook_get_at(int index) {
    const nes_mod_savestate_hook *hook = savestate::at(index);
    return hook ? hook->save : nullptr;
}

nes_mod_savestate_validate_fn nes_mod_savestate_hook_validate_at(int index) {
    const nes_mod_savestate_hook *hook = savestate::at(index);
    return hook ? hook->validate : nullptr;
}

nes_mod_savestate_set_fn nes_mod_savestate_hook_find_set(const char *id) {
    const nes_mod_savestate_hook *hook = savestate::find(id);
    return hook ? hook->set : nullptr;
}

// ---------------------------------------------------------------------------
// Function-entry plugins

namespace {
namespace plugins {

constexpr int CAPACITY = 128;
nes_mod_function_entry_plugin s_hooks[CAPACITY];
int s_count;
// Number of plugins whose enabled flag is 1, kept only by the transitions below; while it is 0 the
// hook sites stay disarmed.
int s_active;
nes_mod_function_hooks_listener_fn s_listener;
// Counts calls of nes_mod_function_entry that a plugin handled; the hook sites call plugin
// callbacks directly and do not raise it.
uint64_t s_hits;

nes_mod_function_entry_plugin *find(const char *name) {
    if (!name) return nullptr;
    for (int i = 0; i < s_count; i++)
        if (s_hooks[i].name && std::strcmp(s_hooks[i].name, name) == 0) return &s_hooks[i];
    return nullptr;
}

void changed() {
    if (s_listener) s_listener();
}

}  // namespace plugins
}  // namespace

// A new plugin starts disabled and its name pointer is stored as given. A repeated name changes
// nothing and returns 1 only when it gives the same address and callback.
int nes_mod_register_function_entry_plugin(const char *name, uint16_t addr, nes_mod_function_entry_fn fn) {
    using namespace plugins;
    if (!name || !*name || !fn) return 0;
    if (const nes_mod_function_entry_plugin *known = find(name)) return known->addr == addr && known->fn == fn;
    if (s_count == CAPACITY) return 0;
    s_hooks[s_count++] = nes_mod_function_entry_plugin{name, addr, 0, fn};
    return 1;
}

int nes_mod_set_function_hook_enabled(const char *name, int enabled) {
    using namespace plugins;
    nes_mod_function_entry_plugin *plugin = find(name);
    if (!plugin) return 0;
    const uint32_t on = enabled ? 1 : 0;
    // Only a real change moves s_active and notifies the listener, so enabling twice counts once:
    // two calls with 1 leave s_active at 1.
    if (plugin->enabled == on) return 1;
    plugin->enabled = on;
    s_active += on ? 1 : -1;
    changed();
    return 1;
}

void nes_mod_disable_all_function_hooks() {
    using namespace plugins;
    // The listener is told even when nothing was enabled.
    for (int i = 0; i < s_count; i++) s_hooks[i].enabled = 0;
    s_active = 0;
    changed();
}

int nes_mod_function_hook_enabled(const char *name) {
    const nes_mod_function_entry_plugin *plugin = plugins::find(name);
    return plugin ? (int)plugin->enabled : 0;
}

int nes_mod_function_entry(uint16_t addr) {
    using namespace plugins;
    // Nothing is searched while no plugin is enabled; otherwise the first enabled plugin at addr
    // that returns nonzero ends the search.
    if (!s_active) return 0;
    // A callback may register further plugins: the count is read each time.
    for (int i = 0; i < s_count; i++) {
        const nes_mod_function_entry_plugin &p = s_hooks[i];
        if (!p.enabled || p.addr != addr) continue;
        if (p.fn(addr)) {
            s_hits += 1;
            return 1;
        }
    }
    return 0;
}

uint64_t nes_mod_function_hook_hits() { return plugins::s_hits; }

int nes_mod_function_hook_count() { return plugins::s_count; }

int nes_mod_function_hooks_active() { return plugins::s_active; }

// Any output pointer may be null to skip that field; an index out of range returns 0 and writes
// nothing.
int nes_mod_function_hook_at(int index, const char **name, uint16_t *addr, uint32_t *enabled,
                             nes_mod_function_entry_fn *fn) {
    using namespace plugins;
    if (index < 0 || index >= s_count) return 0;
    const nes_mod_function_entry_plugin &p = s_hooks[index];
    if (name) *name = p.name;
    if (addr) *addr = p.addr;
    if (enabled) *enabled = p.enabled;
    if (fn) *fn = p.fn;
    return 1;
}

// One listener slot: a new listener replaces the old one, and hook-site validation installs its
// own here.
void nes_mod_function_hooks_set_listener(nes_mod_function_hooks_listener_fn fn) { plugins::s_listener = fn; }

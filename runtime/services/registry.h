// The two registries through which outside code takes part in the machine:
// savestate hooks (a section of its own in every save state) and
// function-entry plugins (a callback for the entry of a game routine, run at
// the hook sites the generated program declares).
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the hook's payload into dst (capacity 1 MiB); a result above the
// capacity means it does not fit.
typedef size_t (*nes_mod_savestate_save_fn)(uint8_t *dst, size_t capacity);
// Takes a stored payload back; nonzero when it took it.
typedef int (*nes_mod_savestate_set_fn)(const uint8_t *data, size_t size);
// Judges a stored payload; nonzero when acceptable.
typedef int (*nes_mod_savestate_validate_fn)(const uint8_t *data, size_t size);

// The registry holds at most this many hooks.
constexpr int NES_MOD_SAVESTATE_HOOKS_MAX = 32;

struct nes_mod_savestate_hook {
    char id[64];  // 1 to 63 characters
    nes_mod_savestate_save_fn save;
    nes_mod_savestate_set_fn set;
    nes_mod_savestate_validate_fn validate;  // null until registered
};

int nes_mod_register_savestate_hook(const char *id, nes_mod_savestate_save_fn save, nes_mod_savestate_set_fn set);
int nes_mod_register_savestate_validator(const char *id, nes_mod_savestate_validate_fn validate);
int nes_mod_savestate_hook_count();
const char *nes_mod_savestate_hook_id_at(int index);
nes_mod_savestate_save_fn nes_mod_savestate_hook_get_at(int index);
nes_mod_savestate_validate_fn nes_mod_savestate_hook_validate_at(int index);
nes_mod_savestate_set_fn nes_mod_savestate_hook_find_set(const char *id);

// Nonzero when the plugin handled the routine, which then returns at once.
typedef int (*nes_mod_function_entry_fn)(uint16_t addr);
// Told whenever the set of enabled plugins changes.
typedef void (*nes_mod_function_hooks_listener_fn)();

struct nes_mod_function_entry_plugin {
    const char *name;  // the caller's string, not copied
    uint16_t addr;
    uint32_t enabled;  // 0 or 1
    nes_mod_function_entry_fn fn;
};

int nes_mod_register_function_entry_plugin(const char *name, uint16_t addr, nes_mod_function_entry_fn fn);
int nes_mod_set_function_hook_enabled(const char *name, int enabled);
void nes_mod_disable_all_function_hooks();
int nes_mod_function_hook_enabled(const char *name);
// Calls the enabled plugins of addr in order until one handles it; 1 then.
// The caller returns from the routine itself.
int nes_mod_function_entry(uint16_t addr);
uint64_t nes_mod_function_hook_hits();
int nes_mod_function_hook_count();
int nes_mod_function_hooks_active();
int nes_mod_function_hook_at(int index, const char **name, uint16_t *addr, uint32_t *enabled,
                             nes_mod_function_entry_fn *fn);
void nes_mod_function_hooks_set_listener(nes_mod_function_hooks_listener_fn fn);

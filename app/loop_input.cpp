/*
 * Merges the keyboard and the game controller into the game's controller byte, with turbo and a
 * Menu press latch, and turns newly pressed controller bits into menu navigation. Both functions
 * keep their edge state in the caller's loop_input_state, so each is meant to run once per
 * iteration; every loop_buttons call flips the turbo phase.
 */
#include "app/loop_input.h"

// Up, Down, Left, Right, B, A, Select, Start: the order of the first eight
// keys and of the controller's held bits 0..7.
static const uint8_t BITS[8] = {BTN_UP, BTN_DOWN, BTN_LEFT, BTN_RIGHT, BTN_B, BTN_A, BTN_SELECT, BTN_START};

// While held, the bit is forced on in phase 1 and off in phase 0, so a turbo button alternates
// each call: pressed one iteration, released the next.
static uint8_t turbo(uint8_t byte, uint8_t bit, bool held, int phase)
{
    if (!held)
        return byte;
    return phase ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

uint8_t loop_buttons(loop_input_state* s, const int32_t keys[], bool (*key_down)(int vk),
                     const pad_state* pad, bool rom_ready, bool* toggle_pause)
{
    *toggle_pause = false;
    uint8_t byte = 0;
    // A disconnected controller counts as nothing held, whatever its held field still contains.
    int held = pad->connected ? pad->held : 0;
    for (int i = 0; i < 8; i++)
        if (key_down(keys[i]) || (held & (1 << i)))
            byte |= BITS[i];
    if (pad->connected) {
        if (pad->menu) {
            // Only the edge toggles; the latch is set even without a ROM, so a press made before a
            // ROM is ready does not toggle later while it is still held.
            if (!s->menu_btn_held && rom_ready)
                *toggle_pause = true;
            s->menu_btn_held = true;
        } else {
            s->menu_btn_held = false;
        }
    }
    s->turbo_phase ^= 1;
    byte = turbo(byte, BTN_B, key_down(keys[8]) || (held & PAD_TURBO_B), s->turbo_phase);
    byte = turbo(byte, BTN_A, key_down(keys[9]) || (held & PAD_TURBO_A), s->turbo_phase);
    return byte;
}

menu_step loop_menu_nav(loop_input_state* s, const pad_state* pad, bool menu_mode, int selection)
{
    menu_step r = {selection, false, false};
    // Newly pressed bits: for a previous mask 0x01 and a current 0x21, pressed is 0x20 (A).
    int pressed = pad->held & ~s->previous_menu_pad;
    s->previous_menu_pad = pad->held;
    if (!menu_mode)
        return r;
    if (pressed & (PAD_UP | PAD_DOWN)) {
        // Wraps over ten entries: Up from 0 gives 9, Down from 9 gives 0.
        r.selection = (pressed & PAD_UP) ? (selection + 9) % 10 : (selection + 1) % 10;
        r.moved = true;
    }
    r.activate = (pressed & PAD_A) != 0;
    return r;
}

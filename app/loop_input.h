// The main loop's input: the keyboard and the game controller merged into
// one controller byte each iteration, the turbo phase, the controller's Menu
// action and the controller's menu navigation.
#pragma once
#include <cstdint>

// One reading of the game controller.
enum {
    PAD_UP = 1 << 0, PAD_DOWN = 1 << 1, PAD_LEFT = 1 << 2, PAD_RIGHT = 1 << 3,
    PAD_B = 1 << 4, PAD_A = 1 << 5, PAD_SELECT = 1 << 6, PAD_START = 1 << 7,
    PAD_TURBO_B = 1 << 8, PAD_TURBO_A = 1 << 9,
    PAD_MENU = 0x400,
};
struct pad_state {
    int connected;  // 1 while a controller is open
    int held;       // PAD_UP..PAD_TURBO_A
    int menu;       // PAD_MENU while the Menu action is held, else 0
};

// Controller-byte bits as the game reads them through $4016.
enum {
    BTN_RIGHT = 0x01, BTN_LEFT = 0x02, BTN_DOWN = 0x04, BTN_UP = 0x08,
    BTN_START = 0x10, BTN_SELECT = 0x20, BTN_B = 0x40, BTN_A = 0x80,
};

struct loop_input_state {
    int previous_menu_pad;  // the controller's held mask of the previous iteration
    bool menu_btn_held;     // latch of the Menu action
    int turbo_phase;        // flips every iteration; turbo presses while it is 1
};

// The iteration's controller byte from the keys (keys[0..9] of the
// preferences, tested with key_down) and the controller: plain buttons, then
// turbo, which overrides its plain button while held. Flips the turbo phase.
// Sets *toggle_pause when the controller's Menu action was newly pressed with
// a ROM ready (once per press; holding it does not toggle again).
uint8_t loop_buttons(loop_input_state* s, const int32_t keys[], bool (*key_down)(int vk),
                     const pad_state* pad, bool rom_ready, bool* toggle_pause);

// Menu navigation by controller from the newly pressed directions and A;
// only in menu mode with the settings page closed, but the previous mask is
// taken in every iteration. Up wins over Down.
struct menu_step {
    int selection;  // the new selection, 0..9
    bool moved;     // Up or Down moved it: focus and repaint
    bool activate;  // A: the selected entry's command
};
menu_step loop_menu_nav(loop_input_state* s, const pad_state* pad, bool menu_mode, int selection);

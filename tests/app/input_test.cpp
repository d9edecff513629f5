// Controller input against SDL's virtual joysticks: dead zone, hat, raw and
// game-controller buttons with bindings, preference and hot-plug, device
// records and labels, and the mapping database under the base path.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "app/input.h"

// The declarations the Windows build uses in place of SDL's headers hold
// SDL2's own values and layouts. SDL's headers give some values as macros.
namespace sdl {
// The SDL macros are captured as constants before the #undef lines, so the own declarations,
// included into namespace own, can declare the same names without the preprocessor replacing them.
constexpr Uint32 INIT_JOYSTICK = SDL_INIT_JOYSTICK, INIT_GAMECONTROLLER = SDL_INIT_GAMECONTROLLER,
                 INIT_EVENTS = SDL_INIT_EVENTS;
constexpr int HAT_UP = SDL_HAT_UP, HAT_RIGHT = SDL_HAT_RIGHT, HAT_DOWN = SDL_HAT_DOWN, HAT_LEFT = SDL_HAT_LEFT;
}  // namespace sdl
#undef SDL_INIT_JOYSTICK
#undef SDL_INIT_GAMECONTROLLER
#undef SDL_INIT_EVENTS
#undef SDL_HAT_UP
#undef SDL_HAT_RIGHT
#undef SDL_HAT_DOWN
#undef SDL_HAT_LEFT
namespace own {
#include "app/sdl_decl.h"
}
// Each assertion compares a declaration in namespace own with SDL's own size, alignment or value,
// so any mismatch stops the build instead of corrupting calls at run time.
static_assert(sizeof(own::SDL_JoystickGUID) == sizeof(SDL_JoystickGUID));
static_assert(sizeof(own::SDL_Event) == sizeof(SDL_Event) && alignof(own::SDL_Event) == alignof(SDL_Event));
static_assert(sizeof(own::SDL_bool) == sizeof(SDL_bool) && int(own::SDL_TRUE) == int(SDL_TRUE));
static_assert(sizeof(own::SDL_GameControllerButton) == sizeof(SDL_GameControllerButton));
static_assert(sizeof(own::Sint16) == sizeof(Sint16) && sizeof(own::Uint32) == sizeof(Uint32));
static_assert(own::SDL_INIT_JOYSTICK == sdl::INIT_JOYSTICK && own::SDL_INIT_GAMECONTROLLER == sdl::INIT_GAMECONTROLLER &&
              own::SDL_INIT_EVENTS == sdl::INIT_EVENTS);
static_assert(own::SDL_HAT_UP == sdl::HAT_UP && own::SDL_HAT_RIGHT == sdl::HAT_RIGHT &&
              own::SDL_HAT_DOWN == sdl::HAT_DOWN && own::SDL_HAT_LEFT == sdl::HAT_LEFT);
static_assert(int(own::SDL_CONTROLLER_AXIS_LEFTX) == int(SDL_CONTROLLER_AXIS_LEFTX) &&
              int(own::SDL_CONTROLLER_AXIS_LEFTY) == int(SDL_CONTROLLER_AXIS_LEFTY));
// Pastes the button name into both enumerations, so one line checks one button.
#define SAME_BUTTON(b) static_assert(int(own::SDL_CONTROLLER_BUTTON_##b) == int(SDL_CONTROLLER_BUTTON_##b))
SAME_BUTTON(A);
SAME_BUTTON(B);
SAME_BUTTON(X);
SAME_BUTTON(Y);
SAME_BUTTON(BACK);
SAME_BUTTON(GUIDE);
SAME_BUTTON(START);
SAME_BUTTON(DPAD_UP);
SAME_BUTTON(DPAD_DOWN);
SAME_BUTTON(DPAD_LEFT);
SAME_BUTTON(DPAD_RIGHT);

namespace {

// Turns a char16_t pointer into a string, so EXPECT_EQ compares the text and not the addresses.
std::u16string name_of(const char16_t* s) { return s; }

// A virtual device of SDL, set through a handle of the test's own. A virtual
// game controller maps raw button i to SDL's game-controller button i and
// raw axis i to axis i.
struct virtual_pad {
    // Null once unplugged, which makes unplug do nothing on a second call; id stays -1 until the
    // device is opened.
    SDL_Joystick* handle = nullptr;
    SDL_JoystickID id = -1;
};

class Input : public ::testing::Test {
protected:
    // Every device plugged during a test; TearDown unplugs each one. plug returns a reference into
    // this vector, which a later plug may move.
    std::vector<virtual_pad> pads;

    void SetUp() override
    {
        ASSERT_TRUE(input_init());
        input_select(nullptr);
        // All eleven binding slots set to -1 (unbound), so each test starts from the default
        // buttons with an empty preference and a dead zone of 25 %.
        const int32_t none[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        input_configure(none);
        input_set_deadzone(25);
    }
    void TearDown() override
    {
        // Devices are detached before input_close shuts input down.
        for (virtual_pad& p : pads)
            unplug(p);
        input_close();
    }

    // Attaches a device; names must differ, since the GUID (and so the
    // path of a virtual device) follows the name.
    virtual_pad& plug(bool controller, int axes, int buttons, int hats, const char* name)
    {
        SDL_VirtualJoystickDesc d;
        // Zeroing the descriptor leaves every field not set below, such as the callbacks, at zero.
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_ARCADE_PAD;
        d.naxes = Uint16(axes);
        d.nbuttons = Uint16(buttons);
        d.nhats = Uint16(hats);
        d.name = name;
        // A negative index means the attach failed; the expectation reports SDL's error text.
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        virtual_pad p;
        p.handle = SDL_JoystickOpen(index);
        // The instance ID is kept because the device index can change as other devices come and
        // go, and unplug looks the device up by this ID.
        p.id = SDL_JoystickInstanceID(p.handle);
        pads.push_back(p);
        return pads.back();
    }
    void unplug(virtual_pad& p)
    {
        if (!p.handle)
            return;
        SDL_JoystickClose(p.handle);
        p.handle = nullptr;
        // Searches the current device indices for this instance ID and detaches the match.
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == p.id)
                SDL_JoystickDetachVirtual(i);
    }
    pad_state read()
    {
        // input_update runs before input_read, so state set on a virtual device since the last
        // read is part of the result.
        input_update();
        pad_state s;
        input_read(&s);
        return s;
    }
    // Zeroes every axis, button and hat, so each case starts with nothing held.
    static void release_all(virtual_pad& p, int axes, int buttons, int hats)
    {
        for (int i = 0; i < axes; i++)
            SDL_JoystickSetVirtualAxis(p.handle, i, 0);
        for (int i = 0; i < buttons; i++)
            SDL_JoystickSetVirtualButton(p.handle, i, 0);
        for (int i = 0; i < hats; i++)
            SDL_JoystickSetVirtualHat(p.handle, i, 0);
    }
};

TEST_F(Input, DeadZoneThresholdOnBothAxes)
{
    virtual_pad& p = plug(false, 2, 4, 0, "Stick");
    struct {
        // held is the expected direction bit, or 0 when the value stays inside the dead zone. Axis
        // 1 is vertical (negative is Up) and axis 0 horizontal.
        int axis, value, held;
    } cases[] = {
        {1, -8191, 0}, {1, -8192, PAD_UP}, {1, 8191, 0}, {1, 8192, PAD_DOWN},
        {0, -8191, 0}, {0, -8192, PAD_LEFT}, {0, 8191, 0}, {0, 8192, PAD_RIGHT},
        {1, -32768, PAD_UP}, {0, 32767, PAD_RIGHT},
    };
    // At 25 % the threshold is 8192: 25 % of 32768 is 8192, so 8191 reads as nothing and 8192 as a
    // direction. The extremes -32768 and 32767 still give one direction each.
    for (const auto& c : cases) {
        release_all(p, 2, 4, 0);
        SDL_JoystickSetVirtualAxis(p.handle, c.axis, Sint16(c.value));
        pad_state s = read();
        EXPECT_EQ(s.connected, 1);
        EXPECT_EQ(s.held, c.held) << "axis " << c.axis << " at " << c.value;
    }
    // The stored percentage is clamped; 50 % moves the threshold to 16383.
    input_set_deadzone(3);
    // 3 is raised to the minimum of 5, and 100 is lowered to the maximum of 80.
    EXPECT_EQ(input_deadzone(), 5);
    input_set_deadzone(100);
    EXPECT_EQ(input_deadzone(), 80);
    input_set_deadzone(50);
    release_all(p, 2, 4, 0);
    SDL_JoystickSetVirtualAxis(p.handle, 1, -16383);
    EXPECT_EQ(read().held, 0);
    SDL_JoystickSetVirtualAxis(p.handle, 1, -16384);
    EXPECT_EQ(read().held, PAD_UP);
}

TEST_F(Input, HatBitsSetTheirDirections)
{
    virtual_pad& p = plug(false, 0, 4, 1, "Hat");
    struct {
        // hat is a bit mask: 1 Up, 2 Right, 4 Down, 8 Left; a mask with two bits sets both
        // directions.
        Uint8 hat;
        int held;
    } cases[] = {
        {0, 0},
        {1, PAD_UP},
        {2, PAD_RIGHT},
        {4, PAD_DOWN},
        {8, PAD_LEFT},
        {8 | 1, PAD_LEFT | PAD_UP},
        {2 | 4, PAD_RIGHT | PAD_DOWN},
    };
    for (const auto& c : cases) {
        SDL_JoystickSetVirtualHat(p.handle, 0, c.hat);
        EXPECT_EQ(read().held, c.held) << int(c.hat);
    }
}

TEST_F(Input, PlainJoystickRawDefaultsAndBindings)
{
    virtual_pad& p = plug(false, 0, 12, 0, "Twelve");
    // Raw defaults: B 2, A 0, Select 6, Start 7, Turbo B 3, Turbo A 1, Menu 8.
    struct {
        // Raw buttons 4 and 11 have no default, so pressing them reads as nothing.
        int button, held, menu;
    } defaults[] = {
        {2, PAD_B, 0}, {0, PAD_A, 0}, {6, PAD_SELECT, 0}, {7, PAD_START, 0},
        {3, PAD_TURBO_B, 0}, {1, PAD_TURBO_A, 0}, {8, 0, PAD_MENU}, {4, 0, 0}, {11, 0, 0},
    };
    for (const auto& d : defaults) {
        release_all(p, 0, 12, 0);
        SDL_JoystickSetVirtualButton(p.handle, d.button, 1);
        pad_state s = read();
        EXPECT_EQ(s.held, d.held) << "raw button " << d.button;
        EXPECT_EQ(s.menu, d.menu) << "raw button " << d.button;
    }

    // B bound to 20 on a 12-button device never reads as held, even with
    // every button down; Up bound to raw 5 sets its direction.
    int32_t b[11] = {20, -1, -1, -1, 5, -1, -1, -1, -1, -1, -1};
    // Slot 0 (B) goes to raw 20, which a 12-button device does not have, and slot 4 (Up) goes to
    // raw 5; the other slots keep their defaults.
    input_configure(b);
    for (int i = 0; i < 12; i++)
        SDL_JoystickSetVirtualButton(p.handle, i, 1);
    pad_state s = read();
    EXPECT_EQ(s.held & PAD_B, 0);
    // A stays on its default raw 0 because slot 1 is unbound.
    EXPECT_NE(s.held & PAD_A, 0);
    EXPECT_NE(s.held & PAD_UP, 0);
    release_all(p, 0, 12, 0);
    SDL_JoystickSetVirtualButton(p.handle, 2, 1);
    EXPECT_EQ(read().held, 0) << "the default button of a bound slot no longer counts";
    SDL_JoystickSetVirtualButton(p.handle, 5, 1);
    EXPECT_EQ(read().held, PAD_UP);

    // A device with fewer buttons than a default: Menu's raw 8 on 8 buttons.
    unplug(p);
    virtual_pad& q = plug(false, 0, 8, 0, "Eight");
    const int32_t none[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    input_configure(none);
    for (int i = 0; i < 8; i++)
        SDL_JoystickSetVirtualButton(q.handle, i, 1);
    s = read();
    // Raw buttons run 0 to 7, so Menu's default raw 8 never reads, while every other default falls
    // inside that range.
    EXPECT_EQ(s.menu, 0);
    EXPECT_EQ(s.held, PAD_A | PAD_B | PAD_SELECT | PAD_START | PAD_TURBO_A | PAD_TURBO_B);
}

TEST_F(Input, GameControllerDefaultsAndARawBinding)
{
    // SDL_CONTROLLER_BUTTON_MAX raw buttons give every game-controller button a raw button of the
    // same number.
    virtual_pad& p = plug(true, 6, SDL_CONTROLLER_BUTTON_MAX, 0, "Gamepad");
    struct {
        SDL_GameControllerButton button;
        int held, menu;
    } defaults[] = {
        {SDL_CONTROLLER_BUTTON_X, PAD_B, 0},          {SDL_CONTROLLER_BUTTON_A, PAD_A, 0},
        {SDL_CONTROLLER_BUTTON_BACK, PAD_SELECT, 0},  {SDL_CONTROLLER_BUTTON_START, PAD_START, 0},
        {SDL_CONTROLLER_BUTTON_Y, PAD_TURBO_B, 0},    {SDL_CONTROLLER_BUTTON_B, PAD_TURBO_A, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0, PAD_MENU},   {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN, 0}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT, 0},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT, 0}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 0},
    };
    for (const auto& d : defaults) {
        release_all(p, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
        SDL_JoystickSetVirtualButton(p.handle, d.button, 1);
        pad_state s = read();
        EXPECT_EQ(s.held, d.held) << "button " << int(d.button);
        EXPECT_EQ(s.menu, d.menu) << "button " << int(d.button);
    }
    release_all(p, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    // The left stick's Y axis uses the same threshold as a raw axis: -8192 reaches 25 %.
    SDL_JoystickSetVirtualAxis(p.handle, SDL_CONTROLLER_AXIS_LEFTY, -8192);
    EXPECT_EQ(read().held, PAD_UP) << "the left stick";

    // A bound to raw button 3 (the controller's Y): the A button no longer
    // counts; raw 3 gives A (and Turbo B, whose default Y is that button);
    // B keeps its default X.
    int32_t b[11] = {-1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    input_configure(b);
    release_all(p, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_JoystickSetVirtualButton(p.handle, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(read().held, 0);
    SDL_JoystickSetVirtualButton(p.handle, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(p.handle, 3, 1);
    // Raw 3 is the controller's Y, Turbo B's default, so one press sets both bits.
    EXPECT_EQ(read().held, PAD_A | PAD_TURBO_B);
    SDL_JoystickSetVirtualButton(p.handle, 3, 0);
    SDL_JoystickSetVirtualButton(p.handle, SDL_CONTROLLER_BUTTON_X, 1);
    EXPECT_EQ(read().held, PAD_B);
}

TEST_F(Input, PreferredDeviceUnpluggedAndBack)
{
    plug(false, 0, 4, 0, "First");
    virtual_pad& second = plug(false, 0, 4, 0, "Second");
    pad_device list[PAD_DEVICES_MAX];
    ASSERT_EQ(input_devices(list, PAD_DEVICES_MAX), 2);
    std::string path = list[1].path;
    // A virtual device has no path, so its record carries its GUID as the path.
    EXPECT_EQ(path, std::string(list[1].guid)) << "a virtual device has no path: its GUID stands for it";

    EXPECT_EQ(read().connected, 1);
    EXPECT_EQ(name_of(input_name()), u"First") << "the empty preference takes the first device";

    // The preference is stored at once; the next read opens the preferred device.
    input_select(path.c_str());
    EXPECT_EQ(name_of(input_name()), u"Nenhum controle conectado") << "selecting closes the open device";
    EXPECT_STREQ(input_preferred(), path.c_str());
    EXPECT_EQ(read().connected, 1);
    EXPECT_EQ(name_of(input_name()), u"Second");

    unplug(second);
    EXPECT_EQ(read().connected, 0) << "the first device is not taken in its place";
    EXPECT_EQ(name_of(input_name()), u"Nenhum controle conectado");
    EXPECT_EQ(read().connected, 0);

    // The same name gives the same GUID, so the new device matches the stored preference again.
    plug(false, 0, 4, 0, "Second");
    EXPECT_EQ(read().connected, 1);
    EXPECT_EQ(name_of(input_name()), u"Second");

    // The empty preference goes back to the first device.
    input_select("");
    EXPECT_EQ(read().connected, 1);
    EXPECT_EQ(name_of(input_name()), u"First");
}

TEST_F(Input, DeviceRecordsAndTheUnnamedLabel)
{
    pad_device list[PAD_DEVICES_MAX];
    EXPECT_EQ(input_devices(list, PAD_DEVICES_MAX), 0);
    EXPECT_EQ(read().connected, 0);

    plug(true, 6, SDL_CONTROLLER_BUTTON_MAX, 0, "");
    plug(false, 2, 10, 1, "Arcade Stick");
    ASSERT_EQ(input_devices(list, PAD_DEVICES_MAX), 2);
    EXPECT_EQ(list[0].index, 0);
    EXPECT_EQ(list[0].is_controller, 1);
    // A device with an empty name is listed under the fixed label.
    EXPECT_EQ(name_of(list[0].name), u"Controle Conectado");
    // 32 characters: the 16 GUID bytes written as hexadecimal digits.
    EXPECT_EQ(std::string(list[0].guid).size(), 32u);
    EXPECT_EQ(list[1].index, 1);
    EXPECT_EQ(list[1].is_controller, 0);
    EXPECT_EQ(name_of(list[1].name), u"Arcade Stick");
    // At most the given capacity of records is written, and a capacity of 0 returns 0.
    EXPECT_EQ(input_devices(list, 1), 1) << "the capacity bounds the list";
    EXPECT_EQ(input_devices(list, 0), 0);

    EXPECT_EQ(read().connected, 1);
    EXPECT_EQ(name_of(input_name()), u"Controle Conectado");
}

TEST_F(Input, FirstPressedButtonCountAndDefaultLabels)
{
    char16_t label[64];
    input_default_label(0, label, 64);
    EXPECT_EQ(name_of(label), u"Automtico") << "no device open";
    EXPECT_EQ(input_first_pressed(), -1);
    EXPECT_EQ(input_button_count(), 0);

    virtual_pad& p = plug(false, 0, 10, 0, "Ten");
    // Before any device is open the count is 0 and no button counts as pressed; a read opens the
    // device.
    read();
    EXPECT_EQ(input_button_count(), 10);
    EXPECT_EQ(input_first_pressed(), -1);
    SDL_JoystickSetVirtualButton(p.handle, 7, 1);
    SDL_JoystickSetVirtualButton(p.handle, 4, 1);
    read();
    // With raw 4 and 7 both down, the lowest pressed index (4) is returned.
    EXPECT_EQ(input_first_pressed(), 4);

    struct {
        int slot;
        const char16_t* plain;
        const char16_t* controller;
    } labels[] = {
        {0, u"Boto fsico 2", u"X / Quadrado (Boto B)"},
        {1, u"Boto fsico 0", u"A / Cruz (Boto A)"},
        {5, u"Direcional / Analgico", u"Direcional / Analgico"},
        {9, u"Boto fsico 1", u"B / Círculo (Turbo A)"},
        {10, u"Boto fsico 8", u"Guide / Home (Menu)"},
        {11, u"Boto fsico -1", u"Boto"},
        {-1, u"Boto fsico -1", u"Boto"},
    };
    for (const auto& l : labels) {
        // The return value is the number of characters written, without the terminator.
        int n = input_default_label(l.slot, label, 64);
        EXPECT_EQ(name_of(label), l.plain) << l.slot;
        EXPECT_EQ(n, int(name_of(l.plain).size()));
    }
    unplug(p);
    // On a game controller the same slots are labelled by controller buttons instead of raw
    // numbers.
    plug(true, 6, SDL_CONTROLLER_BUTTON_MAX, 0, "Gamepad");
    read();
    for (const auto& l : labels) {
        input_default_label(l.slot, label, 64);
        EXPECT_EQ(name_of(label), l.controller) << l.slot;
    }
    // A capacity of 4 leaves room for 3 characters and the terminator.
    EXPECT_EQ(input_default_label(1, label, 4), 3) << "cut to the capacity";
    EXPECT_EQ(name_of(label), u"A /");
}

// The mapping database "assets/gamecontrollerdb.txt" under SDL's base path
// (the program's folder) turns a plain joystick into a game controller.
TEST_F(Input, MappingDatabaseUnderTheBasePath)
{
    plug(false, 2, 8, 0, "Mapped Stick");
    pad_device list[PAD_DEVICES_MAX];
    ASSERT_EQ(input_devices(list, PAD_DEVICES_MAX), 1);
    // Without a mapping the device is a plain joystick.
    EXPECT_EQ(list[0].is_controller, 0);
    // Mapping lines name the GUID with its CRC digits (4 to 7) zeroed.
    std::string guid = std::string(list[0].guid).replace(4, 4, "0000");
    // The device is unplugged and input is closed so that the next input_init reads the database.
    unplug(pads.back());
    input_close();

    char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    std::filesystem::path assets = std::filesystem::path(base) / "assets";
    SDL_free(base);
    std::filesystem::create_directories(assets);
    std::filesystem::path db = assets / "gamecontrollerdb.txt";
    ASSERT_FALSE(std::filesystem::exists(db)) << "left over from an earlier run";
    {
        FILE* f = std::fopen(db.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The mapping names the device "Mapeado" and puts A on raw 1 and B on raw 0. The platform
        // field limits the line to Linux, so the rest of the test depends on running there.
        std::fprintf(f, "# test mapping\n%s,Mapeado,a:b1,b:b0,x:b3,y:b2,back:b4,start:b5,leftx:a0,lefty:a1,platform:Linux,\n",
                     guid.c_str());
        std::fclose(f);
    }
    // The database is read during input_init. The file and folder are removed before the
    // assertion, so a failed start does not leave them behind for the leftover check on the next
    // run.
    bool started = input_init();
    std::filesystem::remove(db);
    std::filesystem::remove(assets);
    ASSERT_TRUE(started);

    // The same name gives the same GUID that the mapping line names.
    virtual_pad& p = plug(false, 2, 8, 0, "Mapped Stick");
    ASSERT_EQ(input_devices(list, PAD_DEVICES_MAX), 1);
    EXPECT_EQ(list[0].is_controller, 1);
    EXPECT_EQ(name_of(list[0].name), u"Mapeado");
    SDL_JoystickSetVirtualButton(p.handle, 1, 1);
    // The mapping's a:b1 makes raw 1 the A button, where the plain default gave Turbo A.
    EXPECT_EQ(read().held, PAD_A) << "raw 1 is the mapped A button";
}

}  // namespace

// SDL2.dll loaded at run time from the program's folder, through the
// stand-in DLL: the calls the input makes, and every way the program ends up
// with the keyboard alone (no DLL, a DLL elsewhere, not a library, a
// function missing, SDL failing to start).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <string>
#include "app/input.h"
#include "app/paths.h"
#include "app/sdl_api.h"
#include "tests/app/fake_sdl_host.h"

namespace {

// Copies the returned text into a std::u16string so EXPECT_EQ compares characters, not addresses.
std::u16string name_of(const char16_t* s) { return s; }

// Casts each wide unit to char, dropping its high byte; used to turn the install folder into the
// base path the script reports.
std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += char(c);
    return s;
}

class SdlLoader : public ::testing::Test {
protected:
    void TearDown() override
    {
        input_close();
        fake_sdl_remove();
    }
    // Every visible sign of the keyboard alone: init fails, there is no function table, and reads,
    // device lists, the name and first press all report nothing.
    void expect_keyboard_only()
    {
        EXPECT_FALSE(input_init());
        EXPECT_EQ(sdl_functions, nullptr);
        input_update();
        // Nonzero starting values, so zeros afterwards show input_read wrote every field.
        pad_state s{1, 1, 1};
        input_read(&s);
        EXPECT_EQ(s.connected, 0);
        EXPECT_EQ(s.held, 0);
        EXPECT_EQ(s.menu, 0);
        pad_device list[4];
        EXPECT_EQ(input_devices(list, 4), 0);
        EXPECT_EQ(name_of(input_name()), u"Nenhum controle conectado");
        EXPECT_EQ(input_first_pressed(), -1);
    }
};

TEST_F(SdlLoader, StartsFromTheProgramFolderAndReadsAController)
{
    std::wstring dir = fake_sdl_install(fake_dll::complete);
    std::string base = narrow(dir) + "\\";
    // An empty database file in assets, so the loader finds it and the log records its opening.
    CreateDirectoryW((dir + L"\\assets").c_str(), nullptr);
    FILE* db = _wfopen((dir + L"\\assets\\gamecontrollerdb.txt").c_str(), L"wb");
    ASSERT_NE(db, nullptr);
    std::fclose(db);
    fake_sdl_script("base " + base + "\ndevice 1 6 21 1 pad-path Gamepad Um\nbutton 0 0\n");

    ASSERT_TRUE(input_init());
    EXPECT_TRUE(input_init()) << "a second start is a no-op";
    // The hints come before init and one is set again after it; the database path joins the base
    // with a forward slash.
    EXPECT_EQ(fake_sdl_log(),
              "hint SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1\n"
              "hint SDL_JOYSTICK_HIDAPI=1\n"
              "hint SDL_JOYSTICK_HIDAPI_PS4=1\n"
              "hint SDL_JOYSTICK_HIDAPI_PS5=1\n"
              "hint SDL_JOYSTICK_HIDAPI_SWITCH=1\n"
              "init 0x6200\n"
              "hint SDL_JOYSTICK_HIDAPI=1\n"
              "open " + base + "assets/gamecontrollerdb.txt\n"
              "mappings 1\n");

    input_update();
    EXPECT_EQ(name_of(input_name()), u"Gamepad Um");
    pad_state s;
    input_read(&s);
    EXPECT_EQ(s.connected, 1);
    EXPECT_EQ(s.held, PAD_A);
    // A new script replaces the state: the hat and an axis give two directions together, and
    // button A is no longer held.
    fake_sdl_script("base " + base + "\ndevice 1 6 21 1 pad-path Gamepad Um\nhat 0 8\naxis 0 1 -9000\n");
    input_update();
    input_read(&s);
    EXPECT_EQ(s.held, PAD_LEFT | PAD_UP);

    input_close();
    std::string log = fake_sdl_log();
    // Closing releases the open device before quitting SDL with the same flags it started with.
    EXPECT_NE(log.find("open-device pad-path\nclose-device pad-path\nquit 0x6200\n"), std::string::npos) << log;
    EXPECT_EQ(sdl_functions, nullptr);
    EXPECT_EQ(GetModuleHandleW((dir + L"\\SDL2.dll").c_str()), nullptr) << "the DLL is released";
}

TEST_F(SdlLoader, NoDatabaseNoBasePath)
{
    fake_sdl_install(fake_dll::complete);
    fake_sdl_script("device 0 2 4 0 - =\n");
    ASSERT_TRUE(input_init());
    EXPECT_EQ(fake_sdl_log().find("open "), std::string::npos) << "no base path: no database";
    pad_device list[4];
    ASSERT_EQ(input_devices(list, 4), 1);
    EXPECT_EQ(std::string(list[0].path), std::string(list[0].guid)) << "no path: the GUID text";
    EXPECT_EQ(std::string(list[0].guid), "03000000000000000000000000000001");
    EXPECT_EQ(name_of(list[0].name), u"Controle Conectado");
}

TEST_F(SdlLoader, WithoutAUsableDllThePadIsAbsent)
{
    // Each unusable form of the DLL, traced by its enum value so a failure names the kind.
    for (fake_dll kind : {fake_dll::none, fake_dll::garbage, fake_dll::incomplete}) {
        SCOPED_TRACE(int(kind));
        std::wstring dir = fake_sdl_install(kind);
        fake_sdl_script("device 1 6 21 1 pad-path Gamepad\nbutton 0 0\n");
        expect_keyboard_only();
        EXPECT_EQ(GetModuleHandleW((dir + L"\\SDL2.dll").c_str()), nullptr);
    }
}

TEST_F(SdlLoader, OnlyTheProgramFolderIsSearched)
{
    // A DLL in the current directory is never taken for the program's own.
    std::wstring planted = fake_sdl_install(fake_dll::complete);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // The current directory becomes the folder holding a complete SDL2.dll, so any search through
    // it would find one.
    SetCurrentDirectoryW(planted.c_str());
    std::wstring empty = planted + L"-empty";
    CreateDirectoryW(empty.c_str(), nullptr);
    // The program folder is an empty folder, leaving the current directory's DLL as the only one
    // in reach.
    std::swprintf(root_dir, CFG_PATH_UNITS, L"%ls", empty.c_str());
    expect_keyboard_only();

    // Nor a relative program folder, which the current directory would resolve.
    std::swprintf(root_dir, CFG_PATH_UNITS, L".");
    expect_keyboard_only();
    // An empty program folder must not fall back to the current directory either.
    root_dir[0] = 0;
    expect_keyboard_only();

    // Later tests must not run inside the planted folder.
    SetCurrentDirectoryW(cwd);
    RemoveDirectoryW(empty.c_str());
}

TEST_F(SdlLoader, AFailedStartReleasesTheDllAndMayBeRetried)
{
    std::wstring dir = fake_sdl_install(fake_dll::complete);
    // SDL's start is scripted to fail; the DLL must be unloaded, and an init with a fresh script
    // then succeeds.
    fake_sdl_script("fail_init\n");
    expect_keyboard_only();
    EXPECT_EQ(GetModuleHandleW((dir + L"\\SDL2.dll").c_str()), nullptr);
    fake_sdl_script("device 0 2 4 0 stick Stick\n");
    EXPECT_TRUE(input_init());
    input_update();
    EXPECT_EQ(name_of(input_name()), u"Stick");
}

}  // namespace

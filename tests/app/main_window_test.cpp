// The main window message by message, on the synthetic game image, with the
// program's folder (slot files, config.ini) in a temporary folder whose name
// lies outside the ANSI code page and a recording wave output.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>

#include "app/glue.h"
#include "app/input.h"
#include "app/loop_frame.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/settings_page.h"
#include "app/wave_out.h"
#include "app/window.h"
#include "tests/app/temp_folder.h"
#include "tests/app/wave_fake.h"

namespace {

std::wstring widen(const char* s)
{
    std::wstring w;
    while (*s)
        w += wchar_t(*s++);
    return w;
}

std::wstring text_of(HWND w)
{
    wchar_t t[256] = L"";
    GetWindowTextW(w, t, 256);
    return t;
}

// A key-down message as the system sends it: bit 30 is set for an auto-repeat.
LRESULT key(UINT vk, bool repeat = false, UINT msg = WM_KEYDOWN)
{
    return SendMessageW(main_window, msg, vk, LPARAM(1 | (repeat ? 1 << 30 : 0)));
}

LRESULT command(int id) { return SendMessageW(main_window, WM_COMMAND, WPARAM(id), 0); }

std::wstring chosen;  // what the stand-in file dialog answers; empty: cancel
int dialogs;
bool fake_choose(HWND, wchar_t* path, DWORD cap)
{
    dialogs++;
    if (chosen.empty())
        return false;
    std::wcsncpy(path, chosen.c_str(), cap);
    return true;
}

class MainWindow : public ::testing::Test {
protected:
    std::wstring dir, rom;

    void SetUp() override
    {
        dir = temp_folder(L"oxlo-\x00E7\x00E3o-\x65E5\x672C");
        ASSERT_FALSE(dir.empty());
        std::swprintf(root_dir, CFG_PATH_UNITS, L"%ls", dir.c_str());
        std::swprintf(ini_path, CFG_PATH_UNITS, L"%ls\\config.ini", root_dir);
        std::swprintf(asset_dir, CFG_PATH_UNITS, L"%ls\\assets", root_dir);
        // The ROM under a name outside the ANSI code page too.
        rom = dir + L"\\jogo-\x0416\x00E9.nes";
        ASSERT_TRUE(CopyFileW(widen(CYC_GAME_IMAGE).c_str(), rom.c_str(), FALSE));
        preferences_defaults(&cfg);
        rom_ready = running = false;
        paused = 0;
        menu_selection = 0;
        slot = 1;
        is_fullscreen = false;
        rom_path[0] = notification[0] = 0;
        chosen.clear();
        dialogs = 0;
        window_choose_file = fake_choose;
        wave_fake_install();
        ASSERT_NE(window_create(GetModuleHandleW(nullptr)), nullptr);
        ASSERT_TRUE(window_open_audio());
        update_menu_visibility();
    }

    void TearDown() override
    {
        DestroyWindow(main_window);
        quit_posted();
        audio_close();
        wave_fake_remove();
        WIN32_FIND_DATAW f;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((dir + L"\\" + f.cFileName).c_str());
            while (FindNextFileW(h, &f));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }

    void load_rom()
    {
        try_load_rom(rom.c_str());
        ASSERT_TRUE(rom_ready);
    }

    HWND page() { return FindWindowExW(main_window, nullptr, L"OxloSettingsPage", nullptr); }
    HWND page_item(int id) { return GetDlgItem(page(), id); }

    // A key-down as the main loop delivers it: to the window with the
    // focus, through the settings page's routing first.
    void key_at_focus(UINT vk)
    {
        MSG m = {GetFocus(), WM_KEYDOWN, vk, 1, 0, {}};
        if (!preferences_route(&m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    // The player goes to another program's window and comes back: another
    // top-level window takes the activation, then either it is closed (the
    // system activates the main window again) or the player switches back
    // while it stays open. Between the two, `meanwhile` runs.
    enum class back { by_closing, by_switching };
    void away_and_back(back how, const std::function<void()>& meanwhile = [] {})
    {
        HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(other, nullptr);
        SetForegroundWindow(other);
        ASSERT_EQ(GetActiveWindow(), other);
        ASSERT_NE(GetFocus(), main_window);
        meanwhile();
        if (how == back::by_switching)
            SetForegroundWindow(main_window);
        DestroyWindow(other);
        if (how == back::by_closing && GetActiveWindow() != main_window)
            SetForegroundWindow(main_window);  // the next window in the z-order
        ASSERT_EQ(GetActiveWindow(), main_window);
    }

    std::wstring slot_file(int n)
    {
        wchar_t p[CFG_PATH_UNITS];
        slot_path(p, CFG_PATH_UNITS, n);
        return p;
    }

    // Delivers the pending messages (a paint is only removed by painting).
    bool quit_posted()
    {
        MSG m;
        bool quit = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT)
                quit = true;
            else
                DispatchMessageW(&m);
        }
        return quit;
    }
};

TEST_F(MainWindow, CreationMakesTheTenButtonsAndWithoutARomEnablesOnlyTheEntriesThatNeedNone)
{
    wchar_t cls[64];
    GetClassNameW(main_window, cls, 64);
    EXPECT_STREQ(cls, MAIN_CLASS);
    EXPECT_EQ(text_of(main_window), MAIN_TITLE);
    RECT r;
    GetWindowRect(main_window, &r);
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 760);
    const int ids[10] = {100, 101, 121, 104, 120, 122, 102, 103, 105, 106};
    const wchar_t* labels[10] = {L"Jogar / Retomar", L"Reiniciar aventura", L"Controles", L"Configura\u00e7\u00f5es",
                                 L"Selecionar ROM", L"Sobre o projeto", L"Salvar \u00b7 slot 1",
                                 L"Carregar \u00b7 slot 1", L"Tela cheia", L"Sair"};
    for (int i = 0; i < MENU_ENTRIES; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetDlgCtrlID(menu_buttons[i]), ids[i]);
        EXPECT_EQ(text_of(menu_buttons[i]), labels[i]);
        EXPECT_EQ(GetWindowLongW(menu_buttons[i], GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
        EXPECT_TRUE(IsWindowVisible(menu_buttons[i]));
        bool needs_rom = i == 0 || i == 1 || i == 6 || i == 7;
        EXPECT_EQ(bool(IsWindowEnabled(menu_buttons[i])), !needs_rom);
        RECT b;
        GetWindowRect(menu_buttons[i], &b);
        EXPECT_GT(b.right - b.left, 0);
    }
    // The selection cannot rest on an entry that needs a ROM.
    EXPECT_EQ(menu_selection, 4);

    load_rom();
    for (int i = 0; i < MENU_ENTRIES; i++)
        EXPECT_TRUE(IsWindowEnabled(menu_buttons[i])) << i;
    // Play mode hides the menu.
    EXPECT_FALSE(IsWindowVisible(menu_buttons[0]));
}

TEST_F(MainWindow, MenuKeysMoveTheSelectionInARingAndEnterRunsTheSelectedEntry)
{
    load_rom();
    paused = 1;
    menu_selection = 0;
    key(VK_UP);
    EXPECT_EQ(menu_selection, 9);
    EXPECT_EQ(GetFocus(), menu_buttons[9]);
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_EQ(menu_selection, 1);
    // Enter on "Jogar / Retomar" resumes.
    key(VK_UP);
    key(VK_RETURN);
    EXPECT_EQ(paused, 0);
    EXPECT_TRUE(running);
    // In play mode Up and Down are the game's, not the menu's.
    key(VK_DOWN);
    EXPECT_EQ(menu_selection, 0);
}

TEST_F(MainWindow, EscapeTogglesThePauseOncePerPressAndResetsTheSound)
{
    key(VK_ESCAPE);
    EXPECT_EQ(paused, 0) << "no pause without a ROM";
    load_rom();
    int resets = fake_count("reset");
    key(VK_ESCAPE);
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(IsWindowVisible(menu_buttons[0]));
    EXPECT_EQ(fake_count("reset"), resets + 1);
    key(VK_ESCAPE, true);  // held down: auto-repeat
    EXPECT_EQ(paused, 1);
    key(VK_ESCAPE);
    EXPECT_EQ(paused, 0);
    EXPECT_FALSE(IsWindowVisible(menu_buttons[0]));
    // The Menu action's key does the same.
    cfg.keys[10] = 'M';
    key('M');
    EXPECT_EQ(paused, 1);
}

TEST_F(MainWindow, DigitKeysChooseTheSlotAndASaveWritesThatSlotsFile)
{
    load_rom();
    key('3');
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(text_of(menu_buttons[6]), L"Salvar Estado (Slot 3)");
    EXPECT_EQ(text_of(menu_buttons[7]), L"Carregar Estado (Slot 3)");
    EXPECT_STREQ(notification, L"Slot de salvamento ativo: 3");
    key('6');
    EXPECT_EQ(slot, 3) << "only 1 to 5 choose a slot";
    command(102);
    EXPECT_STREQ(notification, L"Progresso salvo com sucesso no Slot 3.");
    EXPECT_NE(GetFileAttributesW(slot_file(3).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(slot_file(1).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindow, LoadingASlotBringsBackItsFrameAndAMissingSlotLeavesTheGamePaused)
{
    load_rom();
    for (int i = 0; i < 5; i++)
        loop_frame();
    uint64_t saved = glue_frame_count();
    command(102);
    for (int i = 0; i < 7; i++)
        loop_frame();
    paused = 1;
    command(103);
    EXPECT_STREQ(notification, L"Progresso restaurado do Slot 1.");
    EXPECT_EQ(glue_frame_count(), saved);
    EXPECT_EQ(paused, 0);

    key('5');
    paused = 1;
    command(103);
    EXPECT_STREQ(notification, L"Nenhum arquivo de progresso encontrado para este slot.");
    EXPECT_EQ(paused, 1);
    // A file the state reader refuses is the same as none.
    FILE* f = _wfopen(slot_file(5).c_str(), L"wb");
    std::fputs("not a state", f);
    std::fclose(f);
    notification[0] = 0;
    command(103);
    EXPECT_STREQ(notification, L"Nenhum arquivo de progresso encontrado para este slot.");
    EXPECT_EQ(glue_frame_count(), saved);
}

TEST_F(MainWindow, CommandsSetTheSelectionAndThoseThatNeedARomDoNothingWithoutOne)
{
    for (int id : {101, 102, 103}) {
        command(id);
        EXPECT_EQ(notification[0], 0) << id;
        EXPECT_FALSE(running) << id;
    }
    EXPECT_EQ(GetFileAttributesW(slot_file(1).c_str()), INVALID_FILE_ATTRIBUTES);
    command(120);  // cancelled file dialog
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(menu_selection, 4);
    EXPECT_FALSE(rom_ready);

    // "Jogar / Retomar" without a ROM asks for one, and the chosen file plays.
    chosen = rom;
    command(100);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(rom_ready && running);
    EXPECT_EQ(paused, 0);

    command(101);
    EXPECT_STREQ(notification, L"Partida reiniciada.");
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(glue_frame_count(), 0u);

    EXPECT_FALSE(quit_posted());
    command(106);
    EXPECT_EQ(menu_selection, 9);
    EXPECT_TRUE(quit_posted());
}

TEST_F(MainWindow, ARefusedRomShowsTheNoticeAndKeepsTheMenu)
{
    try_load_rom(L"");
    EXPECT_EQ(notification[0], 0);
    std::wstring bad = dir + L"\\other.nes";
    FILE* f = _wfopen(bad.c_str(), L"wb");
    std::fputs("NES\x1a", f);
    std::fclose(f);
    try_load_rom(bad.c_str());
    EXPECT_STREQ(notification,
                 L"ROM incompat\u00edvel. Selecione ROM compat\u00edvel (USA Rev 1), arquivo .nes.");
    EXPECT_FALSE(rom_ready);
    try_load_rom((dir + L"\\missing.nes").c_str());
    EXPECT_FALSE(rom_ready);
    EXPECT_EQ(GetFileAttributesW(ini_path), INVALID_FILE_ATTRIBUTES) << "nothing saved for a refused ROM";
}

TEST_F(MainWindow, AnAcceptedRomPathOutsideTheAnsiCodePageRoundTripsThroughConfigIni)
{
    load_rom();
    FILE* f = _wfopen(ini_path, L"rb");
    ASSERT_NE(f, nullptr);
    unsigned char bom[2] = {};
    EXPECT_EQ(std::fread(bom, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(bom[0], 0xFF);
    EXPECT_EQ(bom[1], 0xFE);
    static wchar_t stored[CFG_PATH_UNITS];
    preferences_load_rom(ini_path, stored, CFG_PATH_UNITS);
    EXPECT_EQ(std::wstring(stored), rom);
    EXPECT_EQ(std::wstring(rom_path), rom);
}

TEST_F(MainWindow, SettingsAppliedSizesTheWindowSavesReopensTheSoundAndNotifies)
{
    cfg.resolution = 0;  // 960x720
    cfg.aspect = 2;
    std::strcpy(cfg.device, "pad-path");
    cfg.deadzone = 40;
    int opens = fake_count("open");
    SendMessageW(main_window, PAGE_APPLIED, 0, 0);
    RECT c;
    GetClientRect(main_window, &c);
    EXPECT_EQ(c.right, 960);
    EXPECT_EQ(c.bottom, 720);
    EXPECT_STREQ(input_preferred(), "pad-path");
    EXPECT_EQ(input_deadzone(), 40);
    EXPECT_EQ(fake_count("open"), opens + 1);
    EXPECT_STREQ(notification, NOTICE_APPLIED);
    cfg_state stored;
    preferences_load(&stored, ini_path);
    EXPECT_EQ(stored.aspect, 2);
    EXPECT_EQ(stored.resolution, 0);

    // The widened picture follows the aspect.
    load_rom();
    loop_frame();
    EXPECT_EQ(presented_width, 426);

    // A device that does not open again: its warning stays.
    fake.open_fails = true;
    SendMessageW(main_window, PAGE_APPLIED, 0, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(notification)), AUDIO_NO_DEVICE_NOTICE);
}

// A config.ini that cannot be written: the settings still apply for this
// session, the notice says that they were not saved (with the sound's warning
// after it when the device fails too), and the file stays byte for byte.
TEST_F(MainWindow, SettingsThatCannotBeSavedStillApplyAndTheNoticeSaysSo)
{
    SendMessageW(main_window, PAGE_APPLIED, 0, 0);
    const std::string old = file_bytes(ini_path);
    ASSERT_FALSE(old.empty());
    const std::wstring temp = std::wstring(ini_path) + L".tmp";
    const std::wstring both = std::wstring(NOTICE_NOT_SAVED) + L" " +
                              reinterpret_cast<const wchar_t*>(AUDIO_NO_DEVICE_NOTICE);
    HANDLE reader = INVALID_HANDLE_VALUE;
    const struct {
        const char* what;
        int resolution;
        LONG width, height;
        std::function<bool()> block, unblock;
    } ways[] = {
        {"a folder holds the temporary file's name", 0, 960, 720,
         [&] { return CreateDirectoryW(temp.c_str(), nullptr) != 0; },
         [&] { return RemoveDirectoryW(temp.c_str()) != 0; }},
        // The move over it is refused, as for a read-only file.
        {"another program reads config.ini and lets nobody replace it", 1, 1024, 768,
         [&] {
             reader = CreateFileW(ini_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             return reader != INVALID_HANDLE_VALUE;
         },
         [&] { return CloseHandle(reader) != 0; }},
    };
    int deadzone = 30;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(way.block());
        cfg.resolution = way.resolution;
        cfg.deadzone = ++deadzone;
        SendMessageW(main_window, PAGE_APPLIED, 0, 0);
        RECT c;
        GetClientRect(main_window, &c);
        EXPECT_EQ(c.right, way.width);
        EXPECT_EQ(c.bottom, way.height);
        EXPECT_EQ(input_deadzone(), deadzone);
        EXPECT_STREQ(notification, NOTICE_NOT_SAVED);
        EXPECT_STRNE(notification, NOTICE_APPLIED);
        fake.open_fails = true;
        SendMessageW(main_window, PAGE_APPLIED, 0, 0);
        fake.open_fails = false;
        EXPECT_EQ(std::wstring(notification), both);
        ASSERT_TRUE(way.unblock());
        EXPECT_EQ(file_bytes(ini_path), old);
        EXPECT_EQ(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Writable again: saved, and said so.
    SendMessageW(main_window, PAGE_APPLIED, 0, 0);
    EXPECT_STREQ(notification, NOTICE_APPLIED);
    cfg_state stored;
    preferences_load(&stored, ini_path);
    EXPECT_EQ(stored.deadzone, deadzone);
}

TEST_F(MainWindow, SettingsClosedRestoresTheStoredControllerChoice)
{
    std::strcpy(cfg.device, "stored");
    input_select("tried on the page");
    input_set_deadzone(70);
    SendMessageW(main_window, PAGE_CLOSED, 0, 0);
    EXPECT_STREQ(input_preferred(), "stored");
    EXPECT_EQ(input_deadzone(), cfg.deadzone);
}

TEST_F(MainWindow, FullScreenCoversTheMonitorWithoutFrameAndComesBackToThePlacement)
{
    RECT before;
    GetWindowRect(main_window, &before);
    key(VK_F11);
    EXPECT_TRUE(is_fullscreen);
    LONG style = GetWindowLongW(main_window, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    MONITORINFO m = {};
    m.cbSize = sizeof m;
    GetMonitorInfoW(MonitorFromWindow(main_window, MONITOR_DEFAULTTOPRIMARY), &m);
    RECT r;
    GetWindowRect(main_window, &r);
    EXPECT_EQ(r.left, m.rcMonitor.left);
    EXPECT_EQ(r.top, m.rcMonitor.top);
    EXPECT_EQ(r.right, m.rcMonitor.right);
    EXPECT_EQ(r.bottom, m.rcMonitor.bottom);
    cfg_state stored;
    preferences_load(&stored, ini_path);
    EXPECT_EQ(stored.fullscreen, 1);

    // Alt+Enter arrives as a system key.
    key(VK_RETURN, false, WM_SYSKEYDOWN);
    EXPECT_FALSE(is_fullscreen);
    style = GetWindowLongW(main_window, GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    GetWindowRect(main_window, &r);
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right, before.right);
    EXPECT_EQ(r.bottom, before.bottom);
    preferences_load(&stored, ini_path);
    EXPECT_EQ(stored.fullscreen, 0);

    // Other system keys keep their default processing.
    EXPECT_EQ(key('X', false, WM_SYSKEYDOWN), 0);
    EXPECT_FALSE(is_fullscreen);
}

// Coming back to the program after another window had the activation: the
// keyboard works on the settings page as before, from the control that had
// the focus.
TEST_F(MainWindow, TheSettingsPageKeepsTheKeyboardWhenTheWindowIsActivatedAgain)
{
    for (back how : {back::by_closing, back::by_switching}) {
        SCOPED_TRACE(how == back::by_closing ? "the other window closed" : "switched back");
        command(104);
        ASSERT_NE(page(), nullptr);
        SetFocus(page_item(PAGE_ID_ASPECT));
        away_and_back(how);
        EXPECT_EQ(GetFocus(), page_item(PAGE_ID_ASPECT));
        key_at_focus(VK_TAB);
        EXPECT_EQ(GetFocus(), page_item(PAGE_ID_ASPECT + 1)) << "Tab moves to the next control";
        key_at_focus(VK_ESCAPE);
        EXPECT_FALSE(preferences_active()) << "Escape closes the page";
        EXPECT_EQ(GetFocus(), main_window);
    }
}

// A control the page no longer has (it was created anew while the window was
// inactive, here by a resize) leaves the focus with the page itself, from
// where Tab reaches the first control and Escape closes it. A page closed in
// the meantime leaves it with the main window.
TEST_F(MainWindow, ActivatedAgainTheFocusGoesToThePageWhenItsControlIsGone)
{
    command(104);
    SetFocus(page_item(PAGE_ID_ASPECT));
    HWND before = page_item(PAGE_ID_ASPECT);
    away_and_back(back::by_switching, [] {
        SetWindowPos(main_window, nullptr, 0, 0, 1100, 760, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
    ASSERT_FALSE(IsWindow(before));
    EXPECT_EQ(GetFocus(), page());
    key_at_focus(VK_TAB);
    EXPECT_EQ(GetFocus(), page_item(PAGE_ID_TAB + 0));
    key_at_focus(VK_ESCAPE);
    EXPECT_FALSE(preferences_active());

    command(104);
    SetFocus(page_item(PAGE_ID_ASPECT));
    away_and_back(back::by_switching, [this] {
        // As the controller's B does it: no click that would take the focus.
        SendMessageW(page(), WM_COMMAND, MAKEWPARAM(PAGE_ID_DISCARD, BN_CLICKED), LPARAM(page_item(PAGE_ID_DISCARD)));
    });
    EXPECT_FALSE(preferences_active());
    EXPECT_EQ(GetFocus(), main_window);
    key(VK_DOWN);
    EXPECT_EQ(GetFocus(), menu_buttons[menu_selection]) << "the menu takes its keys";
}

// The menu screen after the same steps: the selected button has the focus
// again and the menu keys work. When the game resumed meanwhile (the
// controller's Menu action works in the background), the hidden buttons
// take no focus: the main window has it, and Escape pauses.
TEST_F(MainWindow, TheMenuKeepsItsKeysWhenTheWindowIsActivatedAgain)
{
    load_rom();
    key(VK_ESCAPE);
    ASSERT_EQ(paused, 1);
    menu_select(0);
    key(VK_DOWN);
    for (back how : {back::by_closing, back::by_switching}) {
        away_and_back(how);
        EXPECT_EQ(GetFocus(), menu_buttons[1]);
    }
    key(VK_DOWN);
    EXPECT_EQ(menu_selection, 2);
    EXPECT_EQ(GetFocus(), menu_buttons[2]);

    away_and_back(back::by_closing, [] {
        paused = 0;
        update_menu_visibility();
    });
    EXPECT_EQ(GetFocus(), main_window);
    key_at_focus(VK_ESCAPE);
    EXPECT_EQ(paused, 1);
}

}  // namespace
